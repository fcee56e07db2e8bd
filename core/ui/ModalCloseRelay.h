// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Closing a window while a dialog over it is open. The toolkit drops the
// window system's close request of a window a modal dialog blocks, so the
// close button seemed to do nothing; this relay sees that request on X11,
// ends the open dialogs as cancelled and then closes the window as if the
// dialogs had never been there. Installed once per main window by the root
// of the program; elsewhere than on X11 it installs nothing.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace pel {

class ModalCloseRelay : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The relay of `window`, or none where the window system is not X11 or
    // its atoms cannot be read. Owned by the window.
    static ModalCloseRelay* install(QWidget* window);

    // Ends every open modal dialog as cancelled, then closes `window` once
    // they are gone. A dialog that refuses to end keeps the window open.
    static void closeThroughDialogs(QWidget* window);

    // True for an X11 client message that asks `windowId` to close
    // (WM_PROTOCOLS carrying WM_DELETE_WINDOW), given those two atoms.
    static bool isCloseRequest(const void* event, std::uint32_t windowId, std::uint32_t protocolsAtom,
                               std::uint32_t deleteAtom);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    ModalCloseRelay(QWidget* window, std::uint32_t protocolsAtom, std::uint32_t deleteAtom);
    ~ModalCloseRelay() override;

    QPointer<QWidget> m_window;
    std::uint32_t m_protocols;
    std::uint32_t m_delete;
};

}  // namespace pel
