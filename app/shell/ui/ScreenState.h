// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace pel::app {

// When a view's state lives: made when the view is first shown, released
// when it closes (or goes).
class ScreenStateWatch : public QObject {
    Q_OBJECT
public:
    explicit ScreenStateWatch(QWidget* view);

    QWidget* view() const { return m_view; }
    bool isOpen() const { return m_open; }
    // Every result of a load or save started while the view was open carries
    // this; a result whose ticket is no longer current is dropped.
    quint64 ticket() const { return m_ticket; }

signals:
    void opened();
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();

    QPointer<QWidget> m_view;
    bool m_open = false;
    bool m_shownOnce = false;
    quint64 m_ticket = 0;
};

// A screen's state holder. `State` is built from literal values only (its
// default constructor: no store, database, file, timer or service at
// creation). Once the view is first shown the holder makes the state and runs
// `load`, which replaces the literals with stored or loaded values; results
// that arrive after the view closed, or after the state was made again, are
// dropped. Closing the view runs `release` and forgets the state.
template <class State>
class ScreenState {
public:
    using Load = std::function<void(ScreenState&)>;
    using Release = std::function<void(State&)>;

    ScreenState(QWidget* view, Load load = {}, Release release = {})
        : m_watch(new ScreenStateWatch(view)), m_load(std::move(load)), m_release(std::move(release))
    {
        QObject::connect(m_watch, &ScreenStateWatch::opened, m_watch, [this] {
            m_state.emplace();
            if (m_load)
                m_load(*this);
        });
        QObject::connect(m_watch, &ScreenStateWatch::closing, m_watch, [this] {
            if (m_state && m_release)
                m_release(*m_state);
            m_state.reset();
        });
    }

    ~ScreenState()
    {
        if (m_watch)
            QObject::disconnect(m_watch, nullptr, m_watch, nullptr);
        if (m_state && m_release)
            m_release(*m_state);
    }
    ScreenState(const ScreenState&) = delete;
    ScreenState& operator=(const ScreenState&) = delete;

    // Nothing before the first show and after the close.
    State* state() { return m_state ? &*m_state : nullptr; }
    bool isOpen() const { return m_watch->isOpen(); }

    // A setter for a late result: runs `apply` only while the view that asked
    // is still open with the same state.
    template <class T>
    std::function<void(T)> whenStillOpen(std::function<void(State&, T)> apply)
    {
        QPointer<ScreenStateWatch> watch(m_watch);
        const quint64 ticket = m_watch->ticket();
        return [this, watch, ticket, apply](T value) {
            if (!watch || !watch->isOpen() || watch->ticket() != ticket || !m_state)
                return;
            apply(*m_state, std::move(value));
        };
    }

private:
    QPointer<ScreenStateWatch> m_watch;  // owned by the view
    Load m_load;
    Release m_release;
    std::optional<State> m_state;
};

}  // namespace pel::app
