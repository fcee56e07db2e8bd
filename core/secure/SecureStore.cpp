// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secure/SecureStore.h"

#include "core/work/PreciseDeadline.h"

#include <qt6keychain/keychain.h>

#include <QPointer>

namespace pel {

namespace {

// Runs each keyring request as one QtKeychain job and turns its outcome into a SecureResult.
// read(), write() and remove() share one path: makeJob() prepares the job, start() launches it,
// and signalWithin() waits for its finished signal or the timeout. This function then maps the
// outcome, testing the timeout first because an unfinished job has no final error to go by. A
// missing entry gets its own status, so callers can tell it from a failing keyring.
SecureResult resultOf(QKeychain::Error error, bool timedOut, const QString& errorText = {}, QString value = {})
{
    if (timedOut)
        return SecureResult::failure(SecureResult::Status::TimedOut,
                                     QStringLiteral("The keyring did not answer in time"));
    switch (error) {
        case QKeychain::NoError: return SecureResult::success(std::move(value));
        case QKeychain::EntryNotFound:
            return SecureResult::failure(SecureResult::Status::NotFound, QStringLiteral("No such entry"));
        default: return SecureResult::failure(SecureResult::Status::Error, errorText);
    }
}

// Returned as a QPointer because the job deletes itself: the pointer turns null when that happens,
// which the callers test after their wait.
template <typename JobT>
QPointer<JobT> makeJob(const QString& service, const QString& key)
{
    // Jobs free themselves once they end (deleteLater), also after we stopped
    // waiting for one that timed out.
    auto* job = new JobT(service);
    job->setAutoDelete(true);
    job->setKey(key);
    return job;
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{}

// The key is used only before the co_await, so the caller's string need not outlive the wait.
QCoro::Task<SecureResult> KeychainSecureStore::read(const QString& key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    job->start();
    const bool done = co_await signalWithin(job.data(), &QKeychain::Job::finished, m_timeout);
    // With the job gone there is no error left to read. The OtherError passed here has no effect,
    // since the true beside it already selects TimedOut.
    if (!job)
        co_return resultOf(QKeychain::OtherError, true);
    // The secret is fetched only from a finished job, and resultOf() drops it unless the error is
    // NoError.
    co_return resultOf(job->error(), !done, job->errorString(), done ? job->textData() : QString());
}

QCoro::Task<SecureResult> KeychainSecureStore::write(const QString& key, const QString& value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    job->start();
    const bool done = co_await signalWithin(job.data(), &QKeychain::Job::finished, m_timeout);
    if (!job)
        co_return resultOf(QKeychain::OtherError, true);
    co_return resultOf(job->error(), !done, job->errorString());
}

// Removing an entry that the keyring reports as absent gives NotFound, so ok() is false even
// though nothing is left to remove.
QCoro::Task<SecureResult> KeychainSecureStore::remove(const QString& key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    job->start();
    const bool done = co_await signalWithin(job.data(), &QKeychain::Job::finished, m_timeout);
    if (!job)
        co_return resultOf(QKeychain::OtherError, true);
    co_return resultOf(job->error(), !done, job->errorString());
}

}  // namespace pel
