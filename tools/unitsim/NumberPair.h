#pragma once
// "A:B" as two numbers, for the options of a bad line that take a pair (a span's shortest
// and longest, a time and the delay from it).
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>
#include <utility>

// Both halves finite numbers, or nothing (no colon, more than one, an empty or wrong half).
inline std::optional<std::pair<double, double>> NumberPair(const QString& text) {
    const QStringList halves = text.trimmed().split(QLatin1Char(':'));
    if (halves.size() != 2) return std::nullopt;
    bool firstOk = false, secondOk = false;
    const double first = halves[0].trimmed().toDouble(&firstOk);
    const double second = halves[1].trimmed().toDouble(&secondOk);
    if (!firstOk || !secondOk || !std::isfinite(first) || !std::isfinite(second)) return std::nullopt;
    return std::pair{first, second};
}
