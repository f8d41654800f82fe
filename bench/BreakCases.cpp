/*
 * Names the cases of the transport-break benchmark and lists them. BreakCases crosses ten break
 * kinds and durations with kept or restarted units and with or without the Stop input, running
 * each at the given paces or at a pair of kBreakPaces that rotates per case. It then adds
 * cable-pulled cases that ask for the exit shortly after the line is back. By default that makes
 * 10 × 4 × 2 + 6 = 86 cases; with n paces it makes 46n.
 */
#include "BreakCases.h"

#include <iterator>

QString BreakCase::Name() const {
    // Indexed by the Break value, so this list must keep the order of the enum.
    const char* what[] = {"closed", "reset", "refused", "held", "serial pulled"};
    QString name = QLatin1String(what[static_cast<int>(how)]);
    // An ms of 1500 shows as " 1.5 s"; the Closed and Reset cases, with an ms of 0, get no
    // duration.
    if (ms > 0) name += QStringLiteral(" %1 s").arg(ms / 1000.0, 0, 'f', 1);
    name += restarted ? QStringLiteral(", restarted") : QStringLiteral(", kept");
    if (stop) name += QStringLiteral(", Stop");
    // An exit delay of 0 is still shown, since the optional holds a value.
    if (exitAfterBackMs) name += QStringLiteral(", exit +%1 ms").arg(*exitAfterBackMs);
    // An example name is "held 4.0 s, kept, Stop, pace 20".
    return name + QStringLiteral(", pace %1").arg(paceMs);
}

std::vector<BreakCase> BreakCases(const std::vector<int>& paces) {
    const struct {
        Break how;
        int ms;
    } kBreaks[] = {{Break::Closed, 0},     {Break::Reset, 0},     {Break::Refused, 500}, {Break::Refused, 6000},
                   {Break::Refused, 20000}, {Break::Held, 1000},   {Break::Held, 4000},   {Break::Held, 8000},
                   {Break::Pulled, 500},   {Break::Pulled, 2000}};
    constexpr int kPaces = static_cast<int>(std::size(kBreakPaces));
    constexpr int kPerCase = 2;
    // With the 6 default paces this gives 3 pairs: (0,10), (10 and 20 excluded) are not used; the
    // pairs are (0,10), (20,40) and (80,130).
    constexpr int kPairs = kPaces / kPerCase;
    const auto pacesFor = [&](int pair) {
        if (!paces.empty()) return paces;
        std::vector<int> picked;
        // With a pair index of 4, 4 % 3 = 1, which picks kBreakPaces[2] and [3], that is 20 and
        // 40.
        for (int j = 0; j < kPerCase; ++j) picked.push_back(kBreakPaces[(pair % kPairs) * kPerCase + j]);
        return picked;
    };
    std::vector<BreakCase> cases;
    int b = 0;
    for (const auto& k : kBreaks) {
        int kind = 0;
        for (const bool stop : {false, true})
            for (const bool restarted : {false, true})
                for (const int pace : pacesFor(b + kind++))
                    cases.push_back({k.how, k.ms, restarted, stop, pace, std::nullopt});
        ++b;
    }
    // The exit right after the cable came back, each delay at a pace of its own.
    int e = 0;
    for (const int pulledMs : {500, 2000})
        for (const int exitMs : {0, 150, 300})
            for (const int pace : paces.empty() ? std::vector<int>{kBreakPaces[e++ % kPaces]} : paces)
                cases.push_back({Break::Pulled, pulledMs, false, false, pace, exitMs});
    return cases;
}
