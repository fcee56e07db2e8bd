// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/Failures.h"

namespace pel {

QString errorText(const std::exception& e)
{
    if (auto* p = dynamic_cast<const PelError*>(&e))
        return p->toString();
    return QString::fromUtf8(e.what());
}

QString errorText(const std::exception_ptr& e)
{
    if (!e)
        return QString();
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return errorText(x);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

DbPreflightFailure::DbPreflightFailure(QString code, QString message, QString causeText, std::exception_ptr cause)
    : PelError(QLatin1String("DbPreflightFailure(") + code + QLatin1String("): ") + message + QString::fromUtf8(" — ") +
               causeText),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_causeText(std::move(causeText)),
      m_cause(std::move(cause))
{}

const QString DbKeyUnavailableException::kRefuseNewKeyMessage = QStringLiteral(
    "Database encryption key could not be read from secure storage, but an encrypted database file already exists. "
    "Refusing to generate a new key (it would orphan the database).");

DbKeyUnavailableException::DbKeyUnavailableException(QString message)
    : PelError(QLatin1String("DbKeyUnavailableException: ") + message), m_message(std::move(message))
{}

NameChoicesUnavailable::NameChoicesUnavailable()
    : PelError(QStringLiteral("PEL could not read the names you chose for shows and films, so this file was not "
                              "renamed: it would have used the service's names instead. Run it again; if it keeps "
                              "happening, restart PEL."))
{}

ProxyException::ProxyException(QString code, QString message, std::optional<ProxyErrorInfo> info)
    : PelError(QLatin1String("ProxyException(") + code + QLatin1String("): ") + message),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_info(std::move(info))
{}

ProxyException ProxyException::offline()
{
    return {kOffline, QStringLiteral("Offline mode — network call blocked")};
}

ProxyException ProxyException::circuitOpen()
{
    return {kCircuitOpen, QStringLiteral("Hosted metadata paused after repeated failures — retrying shortly.")};
}

ProxyException ProxyException::authUnavailable()
{
    return {kAuthUnavailable, QStringLiteral("Sign-in service is busy — try again in a minute")};
}

ProxyException ProxyException::badResponse(int httpStatus, const QString& answerType)
{
    return {kBadResponse, QLatin1String("The metadata service sent an answer that could not be read (HTTP ") +
                              QString::number(httpStatus) + QLatin1String(", ") + answerType + QLatin1Char(')')};
}

ModelChecksumMismatch::ModelChecksumMismatch(QString id, QString expected, QString actual)
    : PelError(QLatin1String("Model ") + id + QLatin1String(": expected sha256=") + expected + QLatin1String(", got ") +
               actual),
      profileId(std::move(id)),
      expectedSha256(std::move(expected)),
      actualSha256(std::move(actual))
{}

QString ModelTermsRequired::termsName(const QString& termsId)
{
    return termsId == QLatin1String("gemma-terms") ? QStringLiteral("Gemma Terms of Use") : termsId;
}

ModelTermsRequired::ModelTermsRequired(QString name, QString terms)
    : PelError(name + QLatin1String(" needs the ") + termsName(terms) +
               QString::fromUtf8(" accepted first. Open Settings → AI Models and download it there.")),
      profileName(std::move(name)),
      termsId(std::move(terms))
{}

ModelDownloadCancelled::ModelDownloadCancelled() : Cancelled(QStringLiteral("download cancelled")) {}

DiskSpaceException::DiskSpaceException(QString vol, FreeSpaceCheck c)
    : PelError(QLatin1String("Not enough disk space. ") + c.describe(vol)), volume(std::move(vol)), check(c)
{}

PictureRenderCancelled::PictureRenderCancelled()
    : Cancelled(QStringLiteral("The picture left the screen before it was drawn."))
{}

HdrNeedsGpuEncoder::HdrNeedsGpuEncoder()
    : PelError(QStringLiteral("Keeping HDR needs a graphics card that can encode HEVC, and PEL has not been able to "
                              "use one on this computer. Converted without it, the file is SDR (8-bit, tone-mapped): "
                              "the HDR is lost."))
{}

namespace failures_detail {
QString backupBusyText(BackupActivity a)
{
    switch (a) {
        case BackupActivity::backup:
        case BackupActivity::scheduledBackup:
            return QStringLiteral("A backup is being made right now. Try again when it has finished.");
        case BackupActivity::export_:
            return QStringLiteral("The library is being exported right now. Try again when it has finished.");
        case BackupActivity::restore: break;
    }
    return QStringLiteral("A restore is running right now. Try again when it has finished.");
}

QString laneWaitText(const QString& kind)
{
    QString slot = QStringLiteral("a free slot");
    if (kind == QLatin1String("transcode"))
        slot = QStringLiteral("a transcode slot");
    else if (kind == QLatin1String("subtitle_generate"))
        slot = QStringLiteral("a subtitle generation slot");
    return QLatin1String("Stopped while waiting for ") + slot + QLatin1Char('.');
}
}  // namespace failures_detail
using namespace failures_detail;

BackupBusy::BackupBusy(BackupActivity running) : PelError(backupBusyText(running)), activity(running) {}

LaneWaitCancelled::LaneWaitCancelled(QString kind) : Cancelled(laneWaitText(kind)), stepKind(std::move(kind)) {}

}  // namespace pel
