// SPDX-License-Identifier: GPL-3.0-or-later
// The diagnostics file from a large log, and the signature check of a large
// release package.

#include "bench/support/BenchSupport.h"
#include "core/diag/UpdateServiceLinux.h"
#include "core/settings/PreferencesAccess.h"
#include "support/diag/DiagnosticsBundle.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

using namespace pel;

namespace {

// About 50 MB of error-journal and stall-log lines with secrets and home paths in them.
QList<Json> logLines(int count)
{
    QList<Json> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Json line = Json::object();
        line["at"] = "2026-03-01T09:00:00.000Z";
        line["source"] = "action";
        line["message"] = toJsonString(QStringLiteral("support status: request connectionError token=abc%1def password "
                                                      "\"hunter2\" at /home/bench/Videos/Show/Season 01/e%2.mkv")
                                           .arg(i)
                                           .arg(i % 97));
        line["where"] = "SupportService::refresh < SupportScreen::reload < main";
        line["ms"] = i % 5000;
        out.append(line);
    }
    return out;
}

// The entries' texts, one after the other: the archive itself is deflated, so
// a planted value is looked for in what it unpacks to.
QByteArray unpacked(const QByteArray& zipped)
{
    QByteArray all;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(zipped.constData(), zip_uint64_t(zipped.size()), 0, &error);
    zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (src)
            zip_source_free(src);
        zip_error_fini(&error);
        return all;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        if (zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        all += data;
    }
    zip_discard(archive);
    return all;
}

void BM_DiagnosticsBundleFrom50MBOfLogs(benchmark::State& state)
{
    bench::application();
    const QList<Json> errors = logLines(125'000);
    const QList<Json> stalls = logLines(125'000);
    qint64 logBytes = 0;
    for (const Json& j : errors)
        logBytes += dumpJson(j, -1).size() * 2;
    DiagnosticsSources sources;
    sources.bundleInfo = []() -> QCoro::Task<Json> { co_return Json::object(); };
    sources.recentErrors = [&errors]() -> QCoro::Task<QList<Json>> { co_return QList<Json>(errors); };
    sources.apiLatency = []() -> QCoro::Task<Json> { co_return Json::object(); };
    sources.auditEntries = []() -> QCoro::Task<QList<Json>> { co_return QList<Json>(); };
    sources.stallLog = [&stalls]() -> QCoro::Task<QList<Json>> { co_return QList<Json>(stalls); };
    DiagnosticsBundle bundle(sources, QStringLiteral("/home/bench"));
    QByteArray zip;
    for (auto _ : state)
        zip = QCoro::waitFor(bundle.build());
    const qint64 zipped = zip.size();
    const QByteArray text = unpacked(zip);
    if (text.size() < logBytes / 4)
        state.SkipWithError("the file lacks the logs");
    else if (text.contains("abc1def") || text.contains("hunter2") || text.contains("/home/bench"))
        state.SkipWithError("a planted secret reached the file");
    state.counters["log_MB"] = double(logBytes) / 1e6;
    state.counters["zip_MB"] = double(zipped) / 1e6;
}
BENCHMARK(BM_DiagnosticsBundleFrom50MBOfLogs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SignatureCheckOf100MBPackage(benchmark::State& state)
{
    bench::application();
    QTemporaryDir dir;
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* pem = nullptr;
    const long pemLength = BIO_get_mem_data(bio, &pem);
    UpdateServiceConfig config;
    config.publicKeyPem = QByteArray(pem, int(pemLength));
    BIO_free(bio);
    QByteArray package(100 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < package.size(); i += 4096)
        package[i] = char(i / 4096);
    const QString path = dir.filePath(QStringLiteral("Pelorin.AppImage"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(package);
    file.close();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    QByteArray sig(64, '\0');
    size_t sigLength = 64;
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &sigLength,
                   reinterpret_cast<const unsigned char*>(package.constData()), size_t(package.size()));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    const QString signature = QString::fromLatin1(sig.toBase64());
    MemoryPreferences preferences;
    config.currentVersion = QStringLiteral("1.0.0");
    UpdateServiceLinux service(preferences, config);
    for (auto _ : state) {
        const SignatureVerdict verdict = QCoro::waitFor(service.verifySignature(path, signature));
        if (verdict.second != SignatureCheckResult::valid) {
            state.SkipWithError("the signature did not verify");
            break;
        }
    }
    state.counters["package_MB"] = double(package.size()) / 1e6;
}
BENCHMARK(BM_SignatureCheckOf100MBPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
