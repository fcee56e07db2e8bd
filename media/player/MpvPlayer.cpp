// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/MpvPlayer.h"

#include "core/types/PelError.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStringList>

#include <mpv/client.h>
#include <mpv/render.h>

#include <cmath>
#include <optional>
#include <type_traits>

#include <dlfcn.h>

namespace pel::player {

namespace {

// libmpv is opened when the first player is made, not when the program
// starts: it brings over two hundred libraries with it, and most runs of the
// program (and of its tests) never play a video.
struct MpvFunctions {
    // The field types come from mpv's header through decltype, whose operand is not evaluated, so
    // naming the functions here creates no link-time need for libmpv. A function added here also
    // needs its resolve() line in loadMpv(), or its pointer stays null.
    decltype(&::mpv_command_async) mpv_command_async;
    decltype(&::mpv_create) mpv_create;
    decltype(&::mpv_error_string) mpv_error_string;
    decltype(&::mpv_free) mpv_free;
    decltype(&::mpv_get_property) mpv_get_property;
    decltype(&::mpv_get_property_string) mpv_get_property_string;
    decltype(&::mpv_initialize) mpv_initialize;
    decltype(&::mpv_observe_property) mpv_observe_property;
    decltype(&::mpv_render_context_create) mpv_render_context_create;
    decltype(&::mpv_render_context_free) mpv_render_context_free;
    decltype(&::mpv_render_context_render) mpv_render_context_render;
    decltype(&::mpv_render_context_set_update_callback) mpv_render_context_set_update_callback;
    decltype(&::mpv_render_context_update) mpv_render_context_update;
    decltype(&::mpv_request_log_messages) mpv_request_log_messages;
    decltype(&::mpv_set_option_string) mpv_set_option_string;
    decltype(&::mpv_set_property) mpv_set_property;
    decltype(&::mpv_set_property_async) mpv_set_property_async;
    decltype(&::mpv_set_property_string) mpv_set_property_string;
    decltype(&::mpv_set_wakeup_callback) mpv_set_wakeup_callback;
    decltype(&::mpv_terminate_destroy) mpv_terminate_destroy;
    decltype(&::mpv_wait_event) mpv_wait_event;
};

// Either api is set and error is empty, or api is empty and error says why; mpvLib() relies on
// this.
struct MpvLoad {
    std::optional<MpvFunctions> api;
    QString error;
};

MpvLoad loadMpv()
{
    MpvLoad out;
    // Never closed: libmpv's threads may outlive any one player.
    void* lib = dlopen(PEL_MPV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds the library's symbols during dlopen, so an unresolved dependency shows up
    // here with a dlerror() text and not in the middle of playback.
    if (!lib) {
        out.error =
            QStringLiteral("The video player library could not be loaded: ") + QString::fromLocal8Bit(dlerror());
        return out;
    }
    MpvFunctions api{};
    QStringList missing;
    // Looks up one function and casts it to the type of the field it fills. A missing name is
    // collected and the lookup goes on, so the message can list every absent function at once.
    const auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        if (!fn)
            missing << QString::fromLatin1(name);
    };
    resolve(api.mpv_command_async, "mpv_command_async");
    resolve(api.mpv_create, "mpv_create");
    resolve(api.mpv_error_string, "mpv_error_string");
    resolve(api.mpv_free, "mpv_free");
    resolve(api.mpv_get_property, "mpv_get_property");
    resolve(api.mpv_get_property_string, "mpv_get_property_string");
    resolve(api.mpv_initialize, "mpv_initialize");
    resolve(api.mpv_observe_property, "mpv_observe_property");
    resolve(api.mpv_render_context_create, "mpv_render_context_create");
    resolve(api.mpv_render_context_free, "mpv_render_context_free");
    resolve(api.mpv_render_context_render, "mpv_render_context_render");
    resolve(api.mpv_render_context_set_update_callback, "mpv_render_context_set_update_callback");
    resolve(api.mpv_render_context_update, "mpv_render_context_update");
    resolve(api.mpv_request_log_messages, "mpv_request_log_messages");
    resolve(api.mpv_set_option_string, "mpv_set_option_string");
    resolve(api.mpv_set_property, "mpv_set_property");
    resolve(api.mpv_set_property_async, "mpv_set_property_async");
    resolve(api.mpv_set_property_string, "mpv_set_property_string");
    resolve(api.mpv_set_wakeup_callback, "mpv_set_wakeup_callback");
    resolve(api.mpv_terminate_destroy, "mpv_terminate_destroy");
    resolve(api.mpv_wait_event, "mpv_wait_event");
    if (!missing.isEmpty()) {
        out.error =
            QStringLiteral("The video player library " PEL_MPV_LIBRARY " lacks ") + missing.join(QStringLiteral(", "));
        return out;
    }
    out.api = api;
    return out;
}

// Throws PelError when the library is missing or too old.
const MpvFunctions& mpvLib()
{
    // The static runs loadMpv() once per process, even if several threads come here first. A
    // failure is kept too: later calls throw the same error without trying the library again.
    static const MpvLoad loaded = loadMpv();
    if (!loaded.api)
        throw PelError(loaded.error);
    return *loaded.api;
}

// These numbers are handed to mpv_observe_property() and come back as reply_userdata in property
// events, where handleProperty() switches on them. They cannot clash with the ids from
// m_nextReply, because those arrive with other event types.
enum ObservedProperty : quint64 {
    kTimePos = 1,
    kDuration,
    kPause,
    kPausedForCache,
    kTrackList,
    kVoConfigured,
    kVideoWidth,
    kVideoHeight,
};

// Finds a key by linear search and returns a pointer into the map, valid only as long as the node
// itself. A null or non-map node gives null, as does an absent key, so results can be passed on to
// nodeText() unchecked.
const mpv_node* mapValue(const mpv_node* map, const char* key)
{
    if (!map || map->format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map->u.list->num; ++i)
        if (qstrcmp(map->u.list->keys[i], key) == 0)
            return &map->u.list->values[i];
    return nullptr;
}

// Numbers become decimal text and flags "yes" or "no", so a track id of 2 reads "2". Null and
// other formats give a null string, which equals none of the words the callers compare with.
QString nodeText(const mpv_node* node)
{
    if (!node)
        return QString();
    switch (node->format) {
        case MPV_FORMAT_STRING: return QString::fromUtf8(node->u.string);
        case MPV_FORMAT_INT64: return QString::number(node->u.int64);
        case MPV_FORMAT_DOUBLE: return QString::number(node->u.double_);
        case MPV_FORMAT_FLAG: return node->u.flag ? QStringLiteral("yes") : QStringLiteral("no");
        default: return QString();
    }
}

// The raw screenshot (a map of w, h, stride, format and data) as BMP bytes:
// lossless and quick to write, and any image reader decodes it.
QVariant encodeRawScreenshot(const mpv_node* node)
{
    const mpv_node* w = mapValue(node, "w");
    const mpv_node* h = mapValue(node, "h");
    const mpv_node* stride = mapValue(node, "stride");
    const mpv_node* format = mapValue(node, "format");
    const mpv_node* data = mapValue(node, "data");
    // The union member may be read only after its format is checked. The pixel format is not
    // tested here, since a missing one turns into an empty text that is refused further down.
    if (!w || !h || !stride || !data || w->format != MPV_FORMAT_INT64 || h->format != MPV_FORMAT_INT64 ||
        stride->format != MPV_FORMAT_INT64 || data->format != MPV_FORMAT_BYTE_ARRAY)
        return QVariant();
    const int width = int(w->u.int64), height = int(h->u.int64);
    const qint64 lineBytes = stride->u.int64;
    // QImage will read lineBytes for each row straight from mpv's buffer, so the buffer must hold
    // them all. At 4 bytes a pixel, a 1920 x 1080 picture needs a stride of at least 7680 and at
    // least 8294400 bytes.
    if (width <= 0 || height <= 0 || lineBytes < qint64(width) * 4 || qint64(data->u.ba->size) < lineBytes * height)
        return QVariant();
    const QString fmt = nodeText(format);
    QImage::Format qfmt = QImage::Format_RGB32;  // "bgr0": B, G, R, pad in memory
    if (fmt == QLatin1String("rgb0") || fmt == QLatin1String("rgba"))
        qfmt = QImage::Format_RGBX8888;
    else if (fmt != QLatin1String("bgr0") && fmt != QLatin1String("bgra"))
        return QVariant();
    // The view borrows mpv's memory without copying it, so it must not outlive the node. The
    // encoded bytes returned are independent of it.
    const QImage view(static_cast<const uchar*>(data->u.ba->data), width, height, qsizetype(lineBytes), qfmt);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!view.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
        return QVariant();
    return bytes;
}

}  // namespace

// One request waiting for mpv's reply. It sits in m_pending under the id given to mpv until
// finishReply() or failAllPending() finishes the promise. An empty convert means that the result
// value is not wanted.
struct MpvPlayer::Pending {
    QPromise<Reply> promise;
    Converter convert;
};

// Sets the options between mpv_create() and mpv_initialize(), as several of them are read only at
// start-up, then observes properties, makes the render context and installs the wakeup callback.
// Throws when the library or the core cannot be had, while a failed render context only logs a
// warning.
MpvPlayer::MpvPlayer(Options options, QObject* parent) : PlayerBackend(parent), m_options(std::move(options))
{
    // Registers the type by name so that a queued connection can carry it as a signal argument.
    qRegisterMetaType<pel::player::PlayerTracks>();
    m_mpv = mpvLib().mpv_create();
    if (!m_mpv)
        throw PelError(QStringLiteral("libmpv could not make a player (is LC_NUMERIC \"C\"?)"));
    auto opt = [this](const char* name, const char* value) { mpvLib().mpv_set_option_string(m_mpv, name, value); };
    // With "config" off, the user's own mpv configuration has no effect on this player.
    opt("config", "no");
    opt("terminal", "no");
    // "idle" keeps the core running with no file, which it needs between construction and the
    // first open(). "keep-open" pauses at the end of a file instead of unloading it, so the last
    // frame stays and seeking back still works.
    opt("idle", "yes");
    opt("keep-open", "yes");
    opt("input-default-bindings", "no");
    opt("input-vo-keyboard", "no");
    opt("osc", "no");
    opt("load-scripts", "no");
    opt("ytdl", "no");
    opt("hwdec", "no");
    // Subtitle files beside a video are the surface's to choose; shown in
    // white on a band of two-thirds black, 24 from the bottom.
    opt("sub-auto", "no");
    opt("sub-font-size", "32");
    opt("sub-color", "#FFFFFFFF");
    opt("sub-back-color", "#AA000000");
    opt("sub-margin-y", "24");
    opt("sub-margin-x", "16");
    opt("pause", "yes");
    // "libmpv" sends the video to the render context made below; "null" shows nothing, and
    // firstFrame() then comes from the playback-restart event.
    opt("vo", m_options.videoOutput ? "libmpv" : "null");
    if (!m_options.audioOutput.isEmpty())
        opt("ao", m_options.audioOutput.toUtf8().constData());
    if (const int err = mpvLib().mpv_initialize(m_mpv); err < 0) {
        // A constructor that throws never reaches its destructor, so the handle has to be
        // destroyed here.
        mpvLib().mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        throw PelError(QStringLiteral("libmpv could not start a player: ") +
                       QString::fromUtf8(mpvLib().mpv_error_string(err)));
    }
    mpvLib().mpv_request_log_messages(m_mpv, "error");
    // From here on mpv reports changes of these properties as events. The requested format fixes
    // the type behind the event's data pointer, so a change here must be matched by the cast in
    // handleProperty().
    mpvLib().mpv_observe_property(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpvLib().mpv_observe_property(m_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpvLib().mpv_observe_property(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    mpvLib().mpv_observe_property(m_mpv, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpvLib().mpv_observe_property(m_mpv, kTrackList, "track-list", MPV_FORMAT_NODE);
    mpvLib().mpv_observe_property(m_mpv, kVoConfigured, "vo-configured", MPV_FORMAT_FLAG);
    mpvLib().mpv_observe_property(m_mpv, kVideoWidth, "dwidth", MPV_FORMAT_INT64);
    mpvLib().mpv_observe_property(m_mpv, kVideoHeight, "dheight", MPV_FORMAT_INT64);

    // The render context exists before any file is loaded, or libmpv ends the
    // file at once for want of one.
    if (m_options.videoOutput) {
        char api[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (const int err = mpvLib().mpv_render_context_create(&m_render, m_mpv, params); err < 0) {
            // The player stays usable without a render context: renderFrame() returns at once when
            // m_render is null, and dispose() has nothing of it to free.
            m_render = nullptr;
            qWarning().noquote() << "[PelPlayerSurface] no video output:" << mpvLib().mpv_error_string(err);
        } else {
            mpvLib().mpv_render_context_set_update_callback(m_render, &MpvPlayer::onRenderUpdate, this);
        }
    }
    mpvLib().mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
}

MpvPlayer::~MpvPlayer()
{
    dispose();
}

// Can be called repeatedly, as the destructor does after an explicit call; later calls find m_mpv
// null and return. Everyone still waiting is released at the end, so no coroutine stays suspended
// on a dead player.
void MpvPlayer::dispose()
{
    if (!m_mpv)
        return;
    // libmpv calls both callbacks under the lock these setters take, so none
    // is running or will run once they return.
    mpvLib().mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    if (m_render) {
        mpvLib().mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        // The render context must be freed before the core it was made from is destroyed.
        mpvLib().mpv_render_context_free(m_render);
        m_render = nullptr;
    }
    mpvLib().mpv_terminate_destroy(m_mpv);
    // Cleared before the waiters are released, so a resumed coroutine that calls requireAlive()
    // throws instead of using the destroyed handle.
    m_mpv = nullptr;
    failAllPending();
    settleLoadWaiters();
}

// Runs on one of libmpv's threads, where calling back into the client API is not allowed, so it
// only posts drainEvents() to the player's thread. The flag merges wakeups: ten of them before the
// drain starts queue a single call.
void MpvPlayer::onWakeup(void* self)
{
    auto* p = static_cast<MpvPlayer*>(self);
    if (!p->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(p, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

// The same hand-over for new frames, with a flag of its own so that rendering and event handling
// are queued independently.
void MpvPlayer::onRenderUpdate(void* self)
{
    auto* p = static_cast<MpvPlayer*>(self);
    if (!p->m_renderQueued.exchange(true))
        QMetaObject::invokeMethod(p, &MpvPlayer::renderFrame, Qt::QueuedConnection);
}

void MpvPlayer::requireAlive() const
{
    if (!m_mpv)
        throw PelError(QStringLiteral("The player was already disposed."));
}

// Free of the player: the coroutines call it after their waits, when the
// player may already be gone.
[[noreturn]] static void throwMpv(const char* what, int error)
{
    throw PelError(QString::fromLatin1(what) + QStringLiteral(" failed: ") +
                   QString::fromUtf8(mpvLib().mpv_error_string(error)));
}

// Takes events without waiting (timeout 0) until mpv has none left. An event's data is valid only
// until the next mpv_wait_event(), so each one is used up within its turn of the loop.
void MpvPlayer::drainEvents()
{
    // Reset before the loop: a wakeup that arrives while events are being taken queues another
    // drain. Resetting it afterwards could lose that wakeup and leave an event lying.
    m_drainQueued = false;
    // Tested on every turn because a slot connected to one of the signals emitted below may
    // dispose the player.
    while (m_mpv) {
        mpv_event* event = mpvLib().mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* prop = static_cast<mpv_event_property*>(event->data);
                handleProperty(event->reply_userdata, prop->data, prop->format);
                break;
            }
            case MPV_EVENT_COMMAND_REPLY: {
                const auto* reply = static_cast<mpv_event_command*>(event->data);
                finishReply(event->reply_userdata, event->error, reply ? &reply->result : nullptr);
                break;
            }
            case MPV_EVENT_SET_PROPERTY_REPLY: finishReply(event->reply_userdata, event->error, nullptr); break;
            case MPV_EVENT_LOG_MESSAGE: {
                const auto* msg = static_cast<mpv_event_log_message*>(event->data);
                const QString text =
                    QString::fromUtf8(msg->prefix) + QStringLiteral(": ") + QString::fromUtf8(msg->text);
                emit errorReported(withoutAddressSecrets(text.trimmed()));
                break;
            }
            case MPV_EVENT_FILE_LOADED:
                // The flags change before anything else, since renderFrame() sends firstFrame()
                // only when m_loaded is set and released waiters expect the new state. A frame
                // held back earlier gets its retry here.
                m_loaded = true;
                m_opening = false;
                updatePlaying();
                if (m_frameWanted)
                    renderFrame();
                settleLoadWaiters();
                break;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<mpv_event_end_file*>(event->data);
                m_loaded = false;
                m_opening = false;
                updatePlaying();
                // Only an end caused by an error is reported; a normal end or a stop changes the
                // state silently.
                if (end && end->reason == MPV_END_FILE_REASON_ERROR)
                    emit errorReported(QStringLiteral("Playback ended: ") +
                                       QString::fromUtf8(mpvLib().mpv_error_string(end->error)));
                // Waiters are released after a failed load too, or a seek() waiting for the file
                // would hang.
                settleLoadWaiters();
                break;
            }
            case MPV_EVENT_PLAYBACK_RESTART:
                // Without video output renderFrame() never draws, so the first restart of playback
                // after loading stands in for the first frame.
                if (!m_options.videoOutput && m_loaded && !m_firstFrameSent) {
                    m_firstFrameSent = true;
                    emit firstFrame();
                }
                break;
            case MPV_EVENT_SHUTDOWN: return;
            default: break;
        }
    }
}

void MpvPlayer::handleProperty(quint64 id, const void* data, int format)
{
    // A property can be reported without a value, for instance when no file is loaded. Each case
    // decides what that means, and data may be read only when this is true.
    const bool has = data && format != MPV_FORMAT_NONE;
    switch (id) {
        case kTimePos: {
            // Seconds become rounded whole microseconds, so 1.5 gives 1500000. Without a value the
            // last position is kept and nothing is emitted, unlike the duration, which falls back
            // to 0.
            const qint64 us = has ? qint64(std::llround(*static_cast<const double*>(data) * 1e6)) : 0;
            if (has && us != m_positionUs) {
                m_positionUs = us;
                emit positionChanged(us);
            }
            break;
        }
        case kDuration: {
            const qint64 us = has ? qint64(std::llround(*static_cast<const double*>(data) * 1e6)) : 0;
            if (us != m_durationUs) {
                m_durationUs = us;
                emit durationChanged(us);
            }
            break;
        }
        case kPause:
            // An unknown pause state counts as paused, so the player does not claim to be playing.
            m_paused = has ? *static_cast<const int*>(data) != 0 : true;
            updatePlaying();
            break;
        case kPausedForCache: {
            const bool b = has && *static_cast<const int*>(data) != 0;
            if (b != m_buffering) {
                m_buffering = b;
                emit bufferingChanged(b);
            }
            break;
        }
        case kTrackList: {
            // Both lists begin with the choices "auto" and "no", so the file's own tracks start at
            // index 2. The signal is sent even when there are no tracks, which replaces the lists
            // of an earlier file.
            PlayerTracks tracks{{QStringLiteral("auto"), QStringLiteral("no")},
                                {QStringLiteral("auto"), QStringLiteral("no")}};
            const auto* node = static_cast<const mpv_node*>(data);
            if (has && node->format == MPV_FORMAT_NODE_ARRAY) {
                for (int i = 0; i < node->u.list->num; ++i) {
                    const mpv_node* track = &node->u.list->values[i];
                    const QString type = nodeText(mapValue(track, "type"));
                    const QString tid = nodeText(mapValue(track, "id"));
                    // Cover art in an audio file is listed by mpv as a video track; leaving it out
                    // keeps such a file from appearing to have video.
                    const bool albumArt = nodeText(mapValue(track, "albumart")) == QLatin1String("yes");
                    if (type == QLatin1String("video") && !albumArt)
                        tracks.videoIds << tid;
                    else if (type == QLatin1String("audio"))
                        tracks.audioIds << tid;
                }
            }
            emit tracksChanged(tracks);
            break;
        }
        case kVoConfigured:
        case kVideoWidth:
        case kVideoHeight:
            // The video size has probably just become known, so a frame that renderFrame() put off
            // for lack of it is tried again.
            if (m_frameWanted && has)
                renderFrame();
            break;
        default: break;
    }
}

// Playing means loaded and not paused. Both inputs change through separate events, so each handler
// calls this, and the signal goes out only when the combined value changes.
void MpvPlayer::updatePlaying()
{
    const bool playing = m_loaded && !m_paused;
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

// Only stored: the new size takes effect with the next frame rendered, and the current m_frame is
// left as it is.
void MpvPlayer::setViewSize(QSize size)
{
    m_viewSize = size;
}

// Called by the queued render callback and as a retry from the event handlers. Draws the current
// frame into a new image, so a picture already handed out is not written over.
void MpvPlayer::renderFrame()
{
    // Reset before asking mpv for its update, so a callback that comes during rendering queues
    // another call.
    m_renderQueued = false;
    if (!m_render)
        return;
    const uint64_t flags = mpvLib().mpv_render_context_update(m_render);
    // The wish for a frame is remembered across calls, because the size may still be unknown now
    // and a later retry may find no new update reported.
    if (flags & MPV_RENDER_UPDATE_FRAME)
        m_frameWanted = true;
    if (!m_frameWanted)
        return;
    // The size is read now: the update can come before the property events.
    qint64 w = 0, h = 0;
    if (mpvLib().mpv_get_property(m_mpv, "dwidth", MPV_FORMAT_INT64, &w) < 0 ||
        mpvLib().mpv_get_property(m_mpv, "dheight", MPV_FORMAT_INT64, &h) < 0 || w <= 0 || h <= 0)
        return;  // retried once the video's size is known
    m_frameWanted = false;
    m_videoSize = QSize(int(w), int(h));
    // Rendered no larger than the video nor than the view it is shown in: the
    // software renderer's cost grows with the pixels it writes.
    QSize size = m_videoSize;
    // Shrinks only, keeping the proportions: a 1920 x 1080 video in a 1280 x 1000 view is rendered
    // at 1280 x 720, while a 640 x 360 one keeps its size. An empty view size sets no bound.
    if (!m_viewSize.isEmpty() && (size.width() > m_viewSize.width() || size.height() > m_viewSize.height()))
        size = size.scaled(m_viewSize, Qt::KeepAspectRatio);
    // Very flat views can scale a side down to 0 or 1; the minimum of 2 keeps the image and its
    // buffer valid.
    size = size.expandedTo(QSize(2, 2));
    QImage image(size, QImage::Format_RGB32);
    int sizeParam[2] = {size.width(), size.height()};
    char format[] = "bgr0";
    // mpv writes rows at this distance, so it has to be the image's own line length and not a
    // separately computed one.
    size_t stride = size_t(image.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sizeParam},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (const int err = mpvLib().mpv_render_context_render(m_render, params); err < 0) {
        // A failure is reported only until the first frame has been shown; after that the previous
        // m_frame simply stays.
        if (!m_firstFrameSent)
            emit videoFailed(QStringLiteral("Rendering failed: ") + QString::fromUtf8(mpvLib().mpv_error_string(err)));
        return;
    }
    m_frame = std::move(image);
    emit frameReady();
    if (!m_firstFrameSent && m_loaded) {
        m_firstFrameSent = true;
        emit firstFrame();
    }
}

// The entry is taken out of the map, so a request is finished at most once, and an unknown id is
// ignored.
void MpvPlayer::finishReply(quint64 id, int error, const mpv_node* result)
{
    const auto pending = m_pending.take(id);
    if (!pending)
        return;
    Reply reply;
    reply.error = error;
    // Converted right here because the node belongs to the event and is gone after the next
    // mpv_wait_event(); the coroutine resumes too late to read it.
    if (error >= 0 && pending->convert)
        reply.value = pending->convert(result);
    pending->promise.addResult(reply);
    pending->promise.finish();
}

void MpvPlayer::settleLoadWaiters()
{
    // The list is emptied first, so a waiter added while these are being finished waits for the
    // next load event.
    for (const auto& waiter : std::exchange(m_loadWaiters, {}))
        waiter->finish();
}

// Gives each outstanding request an ordinary error reply, so its coroutine ends on the same path
// as a refused command.
void MpvPlayer::failAllPending()
{
    const auto pending = std::exchange(m_pending, {});
    for (const auto& p : pending) {
        p->promise.addResult(Reply{MPV_ERROR_UNINITIALIZED, {}});
        p->promise.finish();
    }
}

// Sends a command and suspends until drainEvents() brings the reply with the same id. An mpv error
// comes back in Reply::error for the caller to judge; only a disposed player throws.
QCoro::Task<MpvPlayer::Reply> MpvPlayer::command(QStringList args, Converter convert)
{
    requireAlive();
    QList<QByteArray> utf8;
    for (const QString& a : args)
        utf8 << a.toUtf8();
    // The pointers refer into utf8, which must stay unchanged until the command has been sent. mpv
    // finds the end of the arguments by the null pointer.
    std::vector<const char*> argv;
    for (const QByteArray& a : utf8)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    const quint64 id = m_nextReply++;
    auto pending = std::make_shared<Pending>();
    pending->convert = std::move(convert);
    pending->promise.start();
    QFuture<Reply> future = pending->promise.future();
    if (const int err = mpvLib().mpv_command_async(m_mpv, id, argv.data()); err < 0)
        co_return Reply{err, {}};
    // Adding the entry after sending is early enough: replies are matched only in drainEvents(),
    // which cannot run on this thread before the coroutine suspends.
    m_pending.insert(id, pending);
    // No member is used after this wait, so the player may be deleted while the request is under
    // way.
    Reply reply = co_await future;
    co_return reply;
}

QCoro::Task<MpvPlayer::Reply> MpvPlayer::setPropertyAsync(QString name, QString value)
{
    requireAlive();
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    const char* text = v.constData();
    const quint64 id = m_nextReply++;
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<Reply> future = pending->promise.future();
    // For MPV_FORMAT_STRING mpv expects the address of a char pointer, not the text itself. It
    // copies the value, so the local buffers need not outlive the call.
    if (const int err = mpvLib().mpv_set_property_async(m_mpv, id, n.constData(), MPV_FORMAT_STRING, &text); err < 0)
        co_return Reply{err, {}};
    m_pending.insert(id, pending);
    Reply reply = co_await future;
    co_return reply;
}

QCoro::Task<> MpvPlayer::setProperty(QString name, QString value)
{
    // Built before name is moved into the call, so that the error text can still say which
    // property failed.
    const QByteArray what = "set " + name.toUtf8();
    const Reply r = co_await setPropertyAsync(std::move(name), std::move(value));
    if (r.error < 0)
        throwMpv(what.constData(), r.error);
}

static PelError openError(const QString& path, int error)
{
    return PelError(QStringLiteral("Could not open ") + loggablePath(path) + QStringLiteral(": ") +
                    QString::fromUtf8(mpvLib().mpv_error_string(error)));
}

// Sets everything that must be in place before "loadfile": the request headers, the pause state
// and a fresh first-frame flag. These calls are synchronous, so they take effect before the load
// command is sent.
void MpvPlayer::prepareOpen(const PlayerSource& source, bool play)
{
    // Headers go with this player's one source, so the token never has to
    // travel in the address (and never reaches a log).
    std::vector<QByteArray> texts;
    for (const auto& header : source.httpHeaders)
        texts.push_back(header.first + ": " + header.second);
    // The nodes point into texts, so that list must be complete before they are filled and must
    // live until mpv_set_property() has copied them. A header pair ("Accept", "text/html") becomes
    // "Accept: text/html".
    std::vector<mpv_node> values(texts.size());
    for (size_t i = 0; i < values.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char*>(texts[i].constData());
    }
    mpv_node_list items{};
    items.num = int(values.size());
    items.values = values.data();
    mpv_node list{};
    list.format = MPV_FORMAT_NODE_ARRAY;
    list.u.list = &items;
    // A source without headers writes an empty list, which clears the headers of an earlier one.
    mpvLib().mpv_set_property(m_mpv, "http-header-fields", MPV_FORMAT_NODE, &list);
    mpvLib().mpv_set_property_string(m_mpv, "pause", play ? "no" : "yes");
    m_firstFrameSent = false;
}

// Completes when mpv has accepted the load command, which is before the file is ready. Failures
// while loading arrive later as an end-of-file event and go out through errorReported().
QCoro::Task<> MpvPlayer::open(PlayerSource source, bool play)
{
    requireAlive();
    prepareOpen(source, play);
    m_opening = true;
    QPointer<MpvPlayer> self(this);
    const Reply r = co_await command(QStringList() << QString::fromLatin1("loadfile") << source.path
                                                   << QString::fromLatin1("replace"));
    if (r.error < 0) {
        // The player may have been deleted during the wait, so the member is touched only while
        // the guard still holds; source is the coroutine's own copy.
        if (self)
            m_opening = false;
        throw openError(source.path, r.error);
    }
}

// Changes only mpv's pause property. playingChanged() follows when the observed property comes
// back through handleProperty().
QCoro::Task<> MpvPlayer::play()
{
    const Reply r = co_await setPropertyAsync(QStringLiteral("pause"), QStringLiteral("no"));
    if (r.error < 0)
        throwMpv("play", r.error);
}

QCoro::Task<> MpvPlayer::pause()
{
    const Reply r = co_await setPropertyAsync(QStringLiteral("pause"), QStringLiteral("yes"));
    if (r.error < 0)
        throwMpv("pause", r.error);
}

// Waits for the next loaded or end-of-file event, or for disposal. False means that the player was
// deleted, and a disposed one throws. True says only that the load has ended, perhaps in failure,
// so the caller's command can still be refused.
QCoro::Task<bool> MpvPlayer::loadSettled()
{
    requireAlive();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    // Taken before the waiter is moved into the list, as the local pointer is empty afterwards.
    const QFuture<void> loaded = waiter->future();
    m_loadWaiters.push_back(std::move(waiter));
    QPointer<MpvPlayer> self(this);
    co_await loaded;
    if (!self)
        co_return false;
    requireAlive();
    co_return true;
}

QCoro::Task<> MpvPlayer::seek(qint64 ms)
{
    // libmpv refuses a seek until the file has loaded, and the file's length
    // (which the surface shows, and a user may seek by) is known before that.
    if (!m_loaded && m_opening && !co_await loadSettled())
        co_return;
    // Milliseconds become seconds with three decimals, and negative positions start at zero: 1500
    // gives "1.500" and -20 gives "0.000". "exact" asks for the precise position rather than the
    // nearest keyframe.
    const QString seconds = QString::number(double(std::max<qint64>(0, ms)) / 1000.0, 'f', 3);
    const Reply r = co_await command(QStringList() << QString::fromLatin1("seek") << seconds
                                                   << QString::fromLatin1("absolute+exact"));
    if (r.error < 0)
        throwMpv("seek", r.error);
}

QCoro::Task<> MpvPlayer::setVolume(double volume)
{
    const Reply r =
        co_await setPropertyAsync(QStringLiteral("volume"), QString::number(std::clamp(volume, 0.0, 100.0)));
    if (r.error < 0)
        throwMpv("volume", r.error);
}

QCoro::Task<> MpvPlayer::setSubtitle(std::optional<QString> path)
{
    // No path switches subtitles off, and this needs no loaded file, as "sid" is a property that
    // mpv takes at any time.
    if (!path) {
        co_await setPropertyAsync(QStringLiteral("sid"), QStringLiteral("no"));
        co_return;
    }
    // libmpv refuses "sub-add" while the file is still loading, and the
    // sidecar search often ends before that.
    if (!m_loaded && !co_await loadSettled())
        co_return;
    const Reply r =
        co_await command(QStringList() << QString::fromLatin1("sub-add") << *path << QString::fromLatin1("select"));
    if (r.error < 0)
        throwMpv("sub-add", r.error);
}

// "video" captures the picture without subtitles. Gives none when mpv refuses the command or
// encodeRawScreenshot() cannot use the result; a disposed player throws from command().
QCoro::Task<std::optional<QByteArray>> MpvPlayer::screenshot()
{
    const Reply r =
        co_await command(QStringList() << QString::fromLatin1("screenshot-raw") << QString::fromLatin1("video"),
                         Converter(&encodeRawScreenshot));
    if (r.error < 0 || !r.value.isValid())
        co_return std::nullopt;
    std::optional<QByteArray> bytes = r.value.toByteArray();
    co_return bytes;
}

// Reads synchronously, without the reply map. None means that the player is disposed or that mpv
// has no value for the property.
std::optional<QString> MpvPlayer::propertyText(const char* name) const
{
    if (!m_mpv)
        return std::nullopt;
    char* text = mpvLib().mpv_get_property_string(m_mpv, name);
    if (!text)
        return std::nullopt;
    QString out = QString::fromUtf8(text);
    // mpv allocated the text, so it must be released with mpv_free() and only after it has been
    // copied.
    mpvLib().mpv_free(text);
    return out;
}

}  // namespace pel::player
