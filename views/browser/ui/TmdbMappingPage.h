// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/BodyHost.h"

#include <QColor>
#include <QFuture>
#include <QVariant>

#include <functional>

namespace pel {

// The text style a page hands to the content it hosts.
struct PageTextStyle {
    QColor color;
    double pointSize = 12;
};

// What the metadata area plugs in: a fresh computation of the unmapped-series
// report for each visit, and the view of a computed report.
struct TmdbReportSource {
    std::function<QFuture<QVariant>()> compute;
    std::function<QWidget*(const QVariant& report, const PageTextStyle& style)> view;
    bool isSet() const { return compute && view; }
};

// Frame of the "TMDB mapping" tab: a progress ring while the report is
// computed, a fixed sentence when that failed, else the report's view.
class TmdbMappingPage : public BodyHost {
    Q_OBJECT
public:
    enum class State { Computing, Failed, Shown, Unavailable };

    explicit TmdbMappingPage(TmdbReportSource source, QWidget* parent = nullptr);
    State state() const { return m_state; }
    PageTextStyle textStyle() const { return m_style; }

    static QString failureText();

private:
    void setBody(QWidget* body, State state);
    QCoro::Task<> showWhenComputed(QFuture<QVariant> report);

    TmdbReportSource m_source;
    State m_state = State::Computing;
    PageTextStyle m_style;
};

}  // namespace pel
