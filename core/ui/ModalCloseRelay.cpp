// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ModalCloseRelay.h"

#include "core/log/Log.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace pel {

namespace {

// The X11 protocol's layout of a client message, as the window system sends it.
struct ClientMessage {
    // The fields add up to 1 + 1 + 2 + 4 + 4 + 20 = 32 bytes, the size of an X11 event, with no
    // padding between them. isCloseRequest reads raw events through this layout, so neither order
    // nor width may change.
    std::uint8_t responseType;
    std::uint8_t format;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t type;
    std::uint32_t data32[5];
};
constexpr std::uint8_t kClientMessage = 33;

// This and AtomReply mirror the library's own structs, as its functions are called through
// pointers without its header. They must match its binary layout.
struct AtomCookie {
    unsigned int sequence;
};
struct AtomReply {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t atom;
};
using InternAtom = AtomCookie (*)(xcb_connection_t*, std::uint8_t, std::uint16_t, const char*);
using InternAtomReply = AtomReply* (*)(xcb_connection_t*, AtomCookie, void**);

// The library is already loaded by the toolkit's X11 support; it is only looked up, never loaded here.
std::uint32_t atomNamed(xcb_connection_t* connection, const char* name)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. The handle still
    // counts as a reference, which dlclose below gives back.
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return 0;
    auto intern = reinterpret_cast<InternAtom>(dlsym(library, "xcb_intern_atom"));
    auto reply = reinterpret_cast<InternAtomReply>(dlsym(library, "xcb_intern_atom_reply"));
    std::uint32_t atom = 0;
    if (intern && reply) {
        // The 1 asks for an existing atom only, so an unknown name yields 0 instead of creating
        // one. The length excludes the terminating zero: 12 for "WM_PROTOCOLS".
        const AtomCookie cookie = intern(connection, 1, std::uint16_t(std::strlen(name)), name);
        // Waits for the server's answer. The reply is allocated by the library with malloc and is
        // the caller's to free.
        if (AtomReply* answer = reply(connection, cookie, nullptr)) {
            atom = answer->atom;
            std::free(answer);
        }
    }
    dlclose(library);
    return atom;
}

QList<QDialog*> openModalDialogs()
{
    QList<QDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal())
            out << dialog;
    return out;
}

}  // namespace

// The window is the parent, so the relay is deleted with it. The filter itself is application-wide
// and sees the events of other windows too.
ModalCloseRelay::ModalCloseRelay(QWidget* window, std::uint32_t protocolsAtom, std::uint32_t deleteAtom)
    : QObject(window), m_window(window), m_protocols(protocolsAtom), m_delete(deleteAtom)
{
    qApp->installNativeEventFilter(this);
}

ModalCloseRelay::~ModalCloseRelay()
{
    // qApp is null once the application object is gone, and then there is no filter list left to
    // leave.
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

ModalCloseRelay* ModalCloseRelay::install(QWidget* window)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return nullptr;
    const std::uint32_t protocols = atomNamed(x11->connection(), "WM_PROTOCOLS");
    const std::uint32_t deleteWindow = atomNamed(x11->connection(), "WM_DELETE_WINDOW");
    // Zero is what atomNamed returns for every failure, so both must be non-zero before events are
    // compared with them.
    if (!protocols || !deleteWindow) {
        logLine(QStringLiteral("ModalCloseRelay"), QStringLiteral("window-system atoms not readable; not installed"));
        return nullptr;
    }
    return new ModalCloseRelay(window, protocols, deleteWindow);
}

// The top bit of the type marks events sent by another client, such as a window manager, so it is
// masked off: 161 & 0x7f = 33. Format 32 means the data is five 32-bit values, the first of which
// names the protocol.
bool ModalCloseRelay::isCloseRequest(const void* event, std::uint32_t windowId, std::uint32_t protocolsAtom,
                                     std::uint32_t deleteAtom)
{
    const auto* message = static_cast<const ClientMessage*>(event);
    return message && (message->responseType & 0x7f) == kClientMessage && message->format == 32 &&
           message->window == windowId && message->type == protocolsAtom && message->data32[0] == deleteAtom;
}

void ModalCloseRelay::closeThroughDialogs(QWidget* window)
{
    if (!window)
        return;
    // The list is a snapshot of the visible modal dialogs, taken before the first of them ends.
    for (QDialog* dialog : openModalDialogs())
        dialog->reject();
    QPointer<QWidget> target(window);
    // The dialogs' own endings run first; a dialog still open refused to end and keeps the window.
    QTimer::singleShot(0, window, [target] {
        if (target && openModalDialogs().isEmpty())
            target->close();
    });
}

// Only watches: it returns false on each path, so the toolkit still gets the event.
bool ModalCloseRelay::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // The message is read as an X11 event only after this check of its type. Without a native
    // window there is no id to compare.
    if (eventType != "xcb_generic_event_t" || !m_window || !m_window->windowHandle())
        return false;
    // With no modal dialog open the toolkit handles the request itself, and acting here as well
    // would close the window twice.
    if (!QGuiApplication::modalWindow())
        return false;
    if (!isCloseRequest(message, std::uint32_t(m_window->windowHandle()->winId()), m_protocols, m_delete))
        return false;
    QPointer<QWidget> window(m_window);
    // After the toolkit has set the request aside, outside the window system's dispatch.
    QTimer::singleShot(0, this, [window] { closeThroughDialogs(window); });
    return false;
}

}  // namespace pel
