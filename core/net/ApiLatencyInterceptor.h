// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Times every call an HTTP client makes to the program's own online services
// and hands the outcome to its sink. It changes nothing of a request,
// response or error besides the start mark it adds.

#include "core/net/ApiCallSink.h"

#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QNetworkReply;

namespace pel {

class ApiLatencyInterceptor {
public:
    // The start mark in a request's extra data: wall-clock ms since the epoch.
    static inline const QString kStartMark = QStringLiteral("pel_diag_start_ms");
    // Where the start mark rides on a QNetworkRequest (never sent).
    static constexpr QNetworkRequest::Attribute kStartMarkAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 0x1D1A);

    explicit ApiLatencyInterceptor(ApiCallSink& sink, std::function<qint64()> nowMs = {});

    // Hooks over a request's extra data.
    void onRequest(QVariantMap& extra) const;
    // `status`: the response's status code, nothing when it carries none.
    void onResponse(const QVariantMap& extra, const QUrl& fullUrl, std::optional<int> status) const;
    // `status`: the status of the response the error carries, if any.
    void onError(const QVariantMap& extra, const QUrl& fullUrl, std::optional<int> status) const;

    // The same for Qt's network classes.
    void onRequest(QNetworkRequest& request) const;
    // Records the reply when it finishes, as a response or an error.
    void watch(QNetworkReply* reply) const;

    static qint64 wallClockMs();

private:
    void recordCall(const QVariant& startMark, const QUrl& fullUrl, std::optional<int> status) const;

    ApiCallSink& m_sink;
    std::function<qint64()> m_nowMs;
};

}  // namespace pel
