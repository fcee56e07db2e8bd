// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/ApiLatencyInterceptor.h"

#include <QNetworkReply>
#include <QObject>

#include <chrono>

namespace pel {

// Measures calls by stamping the start time on the request and subtracting it once the outcome is
// known. The mark travels in the extra map or in a request attribute, so the object keeps no state
// per call and calls may overlap. The outcome paths meet in recordCall(), which drops what it
// cannot measure.
ApiLatencyInterceptor::ApiLatencyInterceptor(ApiCallSink& sink, std::function<qint64()> nowMs)
    : m_sink(sink), m_nowMs(nowMs ? std::move(nowMs) : &ApiLatencyInterceptor::wallClockMs)
{}

qint64 ApiLatencyInterceptor::wallClockMs()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Rounds down on both sides of the epoch, where plain division rounds towards zero: -1
    // microsecond gives (-1 - 999) / 1000 = -1 ms, not 0.
    return micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
}

void ApiLatencyInterceptor::onRequest(QVariantMap& extra) const
{
    extra.insert(kStartMark, m_nowMs());
}

void ApiLatencyInterceptor::onResponse(const QVariantMap& extra, const QUrl& fullUrl, std::optional<int> status) const
{
    recordCall(extra.value(kStartMark), fullUrl, status);
}

void ApiLatencyInterceptor::onError(const QVariantMap& extra, const QUrl& fullUrl, std::optional<int> status) const
{
    recordCall(extra.value(kStartMark), fullUrl, status);
}

void ApiLatencyInterceptor::onRequest(QNetworkRequest& request) const
{
    request.setAttribute(kStartMarkAttribute, m_nowMs());
}

void ApiLatencyInterceptor::watch(QNetworkReply* reply) const
{
    if (!reply)
        return;
    // Copies only: the interceptor's client may go before its last reply does.
    ApiCallSink* sink = &m_sink;
    const std::function<qint64()> now = m_nowMs;
    // With the reply as context the connection ends with it; the sink must outlive the reply.
    QObject::connect(reply, &QNetworkReply::finished, reply, [sink, now, reply] {
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const std::optional<int> status = code.isValid() ? std::optional<int>(code.toInt()) : std::nullopt;
        ApiLatencyInterceptor(*sink, now)
            .recordCall(reply->request().attribute(kStartMarkAttribute), reply->request().url(), status);
    });
}

void ApiLatencyInterceptor::recordCall(const QVariant& startMark, const QUrl& fullUrl, std::optional<int> status) const
{
    // A missing key or attribute gives an invalid QVariant, which stops here; so does a number
    // held as text.
    const int type = startMark.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::ULongLong &&
        type != QMetaType::UInt)
        return;  // no valid start mark: not counted
    const qint64 duration = m_nowMs() - startMark.toLongLong();
    // The wall clock may be set back during a call: start 5000, now 4000 gives -1000, which is
    // dropped.
    if (duration < 0)
        return;
    const QString host = fullUrl.host();
    if (host.isEmpty())
        return;
    // Not waited for: the response or error goes on at once.
    m_sink.record(duration, host, status.value_or(-1));
}

}  // namespace pel
