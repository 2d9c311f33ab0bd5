// How the scale figures grow from a list of 1,000 records to a ten times
// longer one: each list size (and the empty program) in a process of its own
// (scale-one), the sizes taking turns over the rounds.
#include "BenchSupport.h"
#include "Figures.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <map>

namespace bench {

namespace {

using Values = std::map<QString, double>;

Values RunScaleOne(int rows) {
    Values values = RunSelf({"scale-one", "--rows", QString::number(rows)}, 600000);
    if (values["rows"] != rows || values["laid_out"] != 1)
        std::fprintf(stderr, "scale-growth: %d rows missing, not laid out or not rebuilt\n", rows);
    return values;
}

} // namespace

int ScaleGrowth(const Options& o) {
    const int rounds = o.intValue("rounds", 3);
    const int small = o.intValue("small", 1000);
    const int large = o.intValue("rows", 10000);
    // Per size: import s, longest freeze ms, KB per row, option change ms.
    struct Series {
        std::vector<double> import, freeze, perRow, option;
    };
    Series s1, s2;
    std::vector<double> emptyGap;
    const std::vector<int> order{0, small, large};
    for (int r = 0; r < rounds; ++r) {
        std::map<int, Values> v;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const int rows = order[(static_cast<std::size_t>(r) + k) % order.size()];
            v[rows] = RunScaleOne(rows);
        }
        for (auto [rows, series] : {std::pair<int, Series*>{small, &s1}, {large, &s2}}) {
            series->import.push_back(v[rows]["import_s"]);
            series->freeze.push_back(v[rows]["longest_gap_ms"]);
            series->perRow.push_back((v[rows]["peak_rss_kb"] - v[0]["peak_rss_kb"]) / rows);
            series->option.push_back(v[rows]["option_ms"]);
        }
        emptyGap.push_back(v[0]["longest_gap_ms"]);
    }
    const double factor = double(large) / small;
    // One line per figure: the value at the larger size against its goal,
    // the smaller size and the growth (total at large / total at small).
    auto line = [&](const char* name, const char* what, const std::vector<double>& a,
                    const std::vector<double>& b, int decimals, const QString& goal, bool goalMet,
                    bool perRow) {
        const double ma = Summarize(a).median, mb = Summarize(b).median;
        const double growth = ma > 0 ? (perRow ? mb * factor / ma : mb / ma) : 0;
        const bool linear = growth <= factor * 1.1;
        PrintFigure(QStringLiteral("%1 at %2").arg(QLatin1String(name)).arg(large),
                    QLatin1String(what), Summarize(b), decimals,
                    goal + QStringLiteral(", growth <= %1").arg(factor), goalMet && linear,
                    QStringLiteral("%1 at %2 rows; growth %3 for %4 times the rows%5")
                        .arg(ma, 0, 'f', decimals)
                        .arg(small)
                        .arg(growth, 0, 'f', 1)
                        .arg(factor, 0, 'f', 0)
                        .arg(perRow ? QStringLiteral(" (memory in all)") : QString()));
    };
    const double worstFreeze = *std::max_element(s2.freeze.begin(), s2.freeze.end());
    line("scale import", "seconds", s1.import, s2.import, 3, "< 1 s",
         Summarize(s2.import).median < 1, false);
    line("scale longest freeze", "ms", s1.freeze, s2.freeze, 0, "<= 50 ms", worstFreeze <= 50,
         false);
    line("scale memory", "KB per row", s1.perRow, s2.perRow, 1, "< 10 KB",
         Summarize(s2.perRow).median < 10, true);
    line("scale option change", "ms", s1.option, s2.option, 1, "<= 100 ms",
         Summarize(s2.option).median <= 100, false);
    std::printf("  longest freeze: worst %.0f ms at %d rows; empty program %.0f ms\n", worstFreeze,
                large, Summarize(emptyGap).median);
    return 0;
}

} // namespace bench
