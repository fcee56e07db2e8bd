// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/MediaName.h"
#include "library/parse/TitleSimilarity.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// 10,000 names built from real-world shapes: scene releases, plain episodes,
// bare numbers, anime absolute numbers, dates, films with years and editions.
QList<QPair<QString, QString>> sampleNames()
{
    const QStringList shows = {
        "Some Show",          "The Expanse",        "Doctor Who", "Law and Order", "Star Trek Discovery",
        "Shingeki no Kyojin", "Brooklyn Nine-Nine", "Mr. Robot",  "Dark",          "The Office (US)"};
    const QStringList films = {
        "Blade Runner", "The Matrix", "Some Movie", "Alien", "Heat", "Spirited Away", "The Good the Bad and the Ugly",
        "Inception",    "Amelie",     "Parasite"};
    QList<QPair<QString, QString>> names;
    for (int i = 0; names.size() < 10000; ++i) {
        const QString show = shows.at(i % shows.size());
        QString dotted = show;
        dotted.replace(u' ', u'.');
        const int s = 1 + i % 9;
        const int e = 1 + i % 24;
        const QString film = films.at(i % films.size());
        switch (i % 10) {
            case 0:
                names.append({QStringLiteral("%1.S%2E%3.720p.HDTV.x264-GRP.mkv")
                                  .arg(dotted)
                                  .arg(s, 2, 10, QChar(u'0'))
                                  .arg(e, 2, 10, QChar(u'0')),
                              "/media/TV Shows/" + show + "/x.mkv"});
                break;
            case 1:
                names.append({QStringLiteral("%1 - S%2E%3E%4 - Pilot Part One.mkv")
                                  .arg(show)
                                  .arg(s, 2, 10, QChar(u'0'))
                                  .arg(e, 2, 10, QChar(u'0'))
                                  .arg(e + 1, 2, 10, QChar(u'0')),
                              "/data/x.mkv"});
                break;
            case 2:
                names.append({QStringLiteral("%1 %2x%3 The Title.avi").arg(show).arg(s).arg(e, 2, 10, QChar(u'0')),
                              "/data/x.avi"});
                break;
            case 3:
                names.append(
                    {QStringLiteral("%1 %2%3 Title.mkv").arg(show).arg(s).arg(e, 2, 10, QChar(u'0')), "/data/x.mkv"});
                break;
            case 4:
                names.append({QStringLiteral("[Group] %1 - %2 [1080p].mkv").arg(show).arg(100 + i % 900),
                              "/anime/" + show + "/x.mkv"});
                break;
            case 5:
                names.append({QStringLiteral("%1 - %2.mkv").arg(e, 2, 10, QChar(u'0')).arg("The Title"),
                              "/media/TV Shows/" + show + "/Season " + QString::number(s) + "/x.mkv"});
                break;
            case 6:
                names.append({QStringLiteral("%1.%2.1080p.BluRay.x264.mkv").arg(film).arg(1970 + i % 50),
                              "/media/Movies/x.mkv"});
                break;
            case 7:
                names.append(
                    {QStringLiteral("%1 (%2) [2160p].mkv").arg(film).arg(1970 + i % 50), "/media/Films/x.mkv"});
                break;
            case 8:
                names.append({QStringLiteral("%1.Directors.Cut.1080p.WEB-DL.mkv").arg(film), "/media/x.mkv"});
                break;
            default:
                names.append({QStringLiteral("VID_2023%1%2_143022.mp4")
                                  .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                  .arg(1 + i % 28, 2, 10, QChar(u'0')),
                              "/home/Phone/x.mp4"});
                break;
        }
    }
    return names;
}

void BM_ParseMediaFileName10k(benchmark::State& state)
{
    const auto names = sampleNames();
    for (auto _ : state) {
        for (const auto& [name, path] : names)
            benchmark::DoNotOptimize(pel::parseMediaFileName(name, path));
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_ParseMediaFileName10k)->Unit(benchmark::kMillisecond);

void BM_TitleMatchScore(benchmark::State& state)
{
    const QList<QPair<QString, QString>> pairs = {{"Doctor Who", "Doctor Who (2005)"},
                                                  {"Office, The", "The Office"},
                                                  {"the cat", "theatre cats"},
                                                  {"kingdm", "kingdom"},
                                                  {"Lost", "LOST!"},
                                                  {"Ab Cd Ef Gh", "abcdefgx"},
                                                  {"Some Show", "Another Thing"},
                                                  {"Law & Order", "Law and Order: SVU"}};
    for (auto _ : state) {
        for (const auto& [a, b] : pairs)
            benchmark::DoNotOptimize(pel::titleMatchScore(a, b));
    }
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_TitleMatchScore);

void BM_NormalizeTitleForMatching(benchmark::State& state)
{
    const QStringList titles = {
        "Marvel's Agents of S.H.I.E.L.D.", "Law & Order", "9/11: The Day", "The Office (US)", "Some Show",
        QString::fromUtf8("Ｌｏｓｔ")};
    for (auto _ : state) {
        for (const QString& t : titles)
            benchmark::DoNotOptimize(pel::normalizeTitleForMatching(t));
    }
    state.SetItemsProcessed(state.iterations() * titles.size());
}
BENCHMARK(BM_NormalizeTitleForMatching);

}  // namespace
