// Numbers shown to the operator and written to the data log.
#include "app/modUtil.h"

#include "app/VBConv.h"
#include "app/cApp.h"
#include "app/modStrings.h"
#include "data/FilmRec.h"

#include <cmath>

namespace modUtil {

namespace {

// The pattern of a film's decimals; empty for a count the films do not use.
QString DecimalsPattern(int32_t decDigits) {
    // The escaped leading space fills the place of a minus sign, so positive and negative values
    // come out the same width.
    switch (decDigits) {
    case 0: return QStringLiteral("\\ 0;-0");
    case 1: return QStringLiteral("\\ #.0;-#.0");
    case 2: return QStringLiteral("\\ #.00;-#.00");
    case 3: return QStringLiteral("\\ #.000;-#.000");
    case 4: return QStringLiteral("\\ #.0000;-#.0000");
    default: return QString();
    }
}

QString InDecimals(double value, int32_t decDigits) {
    const QString pattern = DecimalsPattern(decDigits);
    // An unsupported decimals count yields empty text rather than a value in some other format.
    return pattern.isEmpty() ? QString() : vb::Format(value, pattern);
}

int16_t FilmOf(int16_t channel) { return RunApp().ChanFilm(channel); }

}  // namespace

QString FormatChannelValue(double value, int16_t channel) {
    const int16_t f = FilmOf(channel);
    // A film index of 0 or below means the channel has no film.
    if (f <= 0) return QString();
    const FilmRec& film = gFilm(f);
    // With an exponent of 3, a value of 1234.5 becomes 1.2345; with IntDigits 2 it passes, since
    // 1.2345 < 100, and with DecDigits 2 it shows as " 1.23".
    const double v = film.Exponent != 0 ? value / std::pow(10.0, film.Exponent) : value;
    // With an IntDigits of 1, a scaled value of 12 reaches 10 and so shows as "OVRG"; exactly
    // 10^IntDigits also overflows.
    if (std::fabs(v) >= std::pow(10.0, film.IntDigits)) return QStringLiteral("OVRG");
    return InDecimals(v, film.DecDigits);
}

QString FormatFilmValue(double value, int16_t channel) {
    const int16_t f = FilmOf(channel);
    if (f < 1) return QString();
    return InDecimals(value, gFilm(f).DecDigits);
}

QString FormatDeviation(double value) {
    // Both limits are inclusive, so exactly 99 shows as "> 99".
    if (value >= 99) return QStringLiteral("> 99");
    if (value <= -99) return QStringLiteral("< -99");
    return vb::Format(value, QStringLiteral("\\ 0.0;-0.0"));
}

QString FormatOneDecimal(double value) { return vb::Format(value, QStringLiteral("\\ 0.0;-0.0")); }

QString FormatTwoDecimals(double value) { return vb::Format(value, QStringLiteral("0.00")); }

// The separators are those of the locale's standard number format of 1234 ("1,234.00":
// thousands separator 2nd, decimal separator 6th character).
QString CheckNumberSeparators(const QString& Text) {
    const QString standard = vb::Format(1234.0, QStringLiteral("Standard"));
    // vb::Mid counts from 1, so position 6 of "1,234.00" is ".".
    const QString decimal = vb::Mid(standard, 6, 1);
    // The replacement goes one way only: under a "," locale every "." becomes "," and any ","
    // already present stays.
    if (decimal == u"," && Text.contains(QLatin1Char('.')))
        return modStrings::ReplaceChars(Text, QStringLiteral("."), QStringLiteral(","));
    if (decimal == u"." && Text.contains(QLatin1Char(',')))
        return modStrings::ReplaceChars(Text, QStringLiteral(","), QStringLiteral("."));
    return Text;
}

// Going across midnight: a start of 86390 and a later of 10 give 86410 − 86390 = 20 seconds.
float TimeDiff(float start, float later) {
    if (start > later) later += 86400.0f;  // the timer passed midnight
    return later - start;
}

float SecondsBefore(float t, double seconds) {
    // A negative count of seconds counts as 0; t = 30 and 100 seconds give −70, which the loop
    // wraps to 86330.
    double before = static_cast<double>(t) - (seconds > 0.0 ? seconds : 0.0);
    while (before < 0.0) before += 86400.0;
    return static_cast<float>(before);
}

}  // namespace modUtil
