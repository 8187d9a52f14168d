/*
 * Times the Persian text code over one shared list of made-up patient names: normalising every
 * name for search, then ordering the list three ways, by comparing through FaCollator, by its
 * collation keys, and by QString's own operator<. The last is the baseline that shows what the
 * Persian order costs. The list is built once, on first use, and handed out const, so each sort
 * works on its own copy.
 */
#include "core/l10n/fa_collator.h"
#include "core/l10n/persian_search_normalizer.h"

#include "support/guarded_benchmark.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <random>
#include <vector>

namespace {

const int kNameCount = navira::bench::sized(100000, 2000);

// A clinic's patient list: Persian first and last names, some typed on an Arabic keyboard
// (ي, ك), some with a zero-width non-joiner or stray spaces, a few Latin ones and file numbers.
const std::vector<QString> &benchPatientNames()
{
    static const std::vector<QString> names = [] {
        const QString first[] = {
            QStringLiteral("علی"),
            QStringLiteral("مهسا"),
            QStringLiteral("آرش"),
            QStringLiteral("پریا"),
            QStringLiteral("ژاله"),
            QStringLiteral("گلناز"),
            QStringLiteral("چنگیز"),
            QStringLiteral("كاوه"),
            QStringLiteral("ياسمن"),
            QStringLiteral("زهرا"),
            QStringLiteral("حسین"),
            QStringLiteral("Sara"),
        };
        const QString last[] = {
            QStringLiteral("رضایی"),
            QStringLiteral("محمدی"),
            QStringLiteral("حسینی"),
            QStringLiteral("کریمی"),
            QStringLiteral("پورمحمد"),
            QStringLiteral("نیک\u200Cنام"),
            QStringLiteral("گودرزی"),
            QStringLiteral("جعفري"),
            QStringLiteral("  وحیدی "),
            QStringLiteral("هاشمی\u200Cنژاد"),
            QStringLiteral("آقایی"),
            QStringLiteral("Smith"),
        };
        // The fixed seed gives the same names on every run with one standard library, so timings
        // can be compared; another library's distributions may draw differently.
        std::mt19937 rng(20261214);
        // The distribution's upper bound is inclusive, hence the minus one: 12 names give indexes
        // 0 to 11.
        std::uniform_int_distribution<int> pickFirst(0, int(std::size(first)) - 1);
        std::uniform_int_distribution<int> pickLast(0, int(std::size(last)) - 1);
        std::uniform_int_distribution<int> fileNumber(1, 99999);
        std::vector<QString> out;
        out.reserve(kNameCount);
        for (int i = 0; i < kNameCount; ++i) {
            QString name = first[pickFirst(rng)] + u' ' + last[pickLast(rng)];
            // Names 0, 7, 14 and so on get a number. The rest come from 12 x 12 = 144
            // combinations, so a long list holds many equal names for the sorts to handle.
            if (i % 7 == 0)
                name += QStringLiteral(" ") + QString::number(fileNumber(rng));
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

void BM_NormalizeNames(benchmark::State &state)
{
    // Fetched before the loop so that building the list is not timed.
    const std::vector<QString> &names = benchPatientNames();
    for (auto _ : state) {
        for (const QString &name : names)
            benchmark::DoNotOptimize(navira::PersianSearchNormalizer::normalize(name));
    }
    state.SetItemsProcessed(state.iterations() * kNameCount);
}
NAVIRA_BENCHMARK(BM_NormalizeNames)->Unit(benchmark::kMillisecond);

void BM_SortWithFaCollator(benchmark::State &state)
{
    for (auto _ : state) {
        // Each iteration needs an unsorted copy, since sorting an already ordered list would
        // measure something else. The pause keeps the copying, and the list's first build, out of
        // the time.
        state.PauseTiming();
        std::vector<QString> names = benchPatientNames();
        state.ResumeTiming();
        std::sort(names.begin(), names.end(), navira::FaCollator::less);
        benchmark::DoNotOptimize(names.data());
    }
}
NAVIRA_BENCHMARK(BM_SortWithFaCollator)->Unit(benchmark::kMillisecond);

// The way the desk sorts its lists: each name normalised once into its weights, then sorted
// by those. The time includes building the keys and moving the names into their order.
void BM_SortByCollationKey(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> names = benchPatientNames();
        state.ResumeTiming();
        navira::FaCollator::sortBy(names, [](const QString &name) { return name; });
        benchmark::DoNotOptimize(names.data());
    }
}
NAVIRA_BENCHMARK(BM_SortByCollationKey)->Unit(benchmark::kMillisecond);

void BM_SortByCodePoint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> names = benchPatientNames();
        state.ResumeTiming();
        // Compares raw UTF-16 values, so پ (U+067E) lands after ه (U+0647), and Arabic ي sorts
        // apart from Persian ی.
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}
NAVIRA_BENCHMARK(BM_SortByCodePoint)->Unit(benchmark::kMillisecond);

}  // namespace

NAVIRA_BENCHMARK_MAIN();
