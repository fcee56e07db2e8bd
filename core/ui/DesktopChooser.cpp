// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/DesktopChooser.h"
#include "core/ui/DesktopChooserPortal.h"
#include "core/ui/ToolkitSettings.h"

#include "core/log/Log.h"
#include "core/work/BackgroundJobGate.h"

#include <QApplication>
#include <QCompleter>
#include <QCoro/QCoroFuture>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

// The portal's filter form, a(sa(us)): (name, [(0 = glob, pattern)]).
struct PortalFilterPattern {
    uint kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterPattern> patterns;
};

}  // namespace

Q_DECLARE_METATYPE(PortalFilterPattern)
Q_DECLARE_METATYPE(PortalFilter)
Q_DECLARE_METATYPE(QList<PortalFilter>)

namespace {

QDBusArgument& operator<<(QDBusArgument& arg, const PortalFilterPattern& p)
{
    arg.beginStructure();
    arg << p.kind << p.pattern;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalFilterPattern& p)
{
    arg.beginStructure();
    arg >> p.kind >> p.pattern;
    arg.endStructure();
    return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const PortalFilter& f)
{
    arg.beginStructure();
    arg << f.name << f.patterns;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalFilter& f)
{
    arg.beginStructure();
    arg >> f.name >> f.patterns;
    arg.endStructure();
    return arg;
}

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

void registerPortalTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<PortalFilterPattern>();
        qDBusRegisterMetaType<QList<PortalFilterPattern>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)done;
}

}  // namespace

namespace pel {

QString portalRequestPath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

namespace chooser_detail {

PortalResponse::PortalResponse()
{
    m_promise.start();
}

QFuture<QStringList> PortalResponse::future()
{
    return m_promise.future();
}

bool PortalResponse::listen(QDBusConnection bus, const QString& path)
{
    if (path == m_path)
        return true;
    stop(bus);
    m_path = path;
    return bus.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                       SLOT(onResponse(uint, QVariantMap)));
}

void PortalResponse::stop(QDBusConnection bus)
{
    if (!m_path.isEmpty())
        bus.disconnect(kPortalService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                       SLOT(onResponse(uint, QVariantMap)));
    m_path.clear();
}

void PortalResponse::onResponse(uint response, const QVariantMap& results)
{
    if (m_done)
        return;
    m_done = true;
    QStringList chosen;
    if (response == 0) {
        for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
            const QUrl url(uri);
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                chosen << url.toLocalFile();
            else
                logLine(QStringLiteral("DesktopChooser"),
                        QStringLiteral("the chooser answered with a place that is not a local file; ignored"));
        }
    }
    m_promise.addResult(chosen);
    m_promise.finish();
}

}  // namespace chooser_detail

namespace {

QString parentWindowId(QWidget* parent)
{
    if (!parent || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    QWidget* window = parent->window();
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

QVariantMap portalOptions(const ChooserRequest& request, const QString& token)
{
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    if (request.kind == ChooserRequest::Kind::folder)
        options.insert(QStringLiteral("directory"), true);
    if (request.kind == ChooserRequest::Kind::openFiles)
        options.insert(QStringLiteral("multiple"), true);
    if (request.kind == ChooserRequest::Kind::saveFile && !request.suggestedName.isEmpty())
        options.insert(QStringLiteral("current_name"), request.suggestedName);
    if (!request.startFolder.isEmpty()) {
        QByteArray folder = QFile::encodeName(request.startFolder);
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    if (!request.filters.isEmpty()) {
        QList<PortalFilter> filters;
        for (const ChooserFilter& f : request.filters) {
            PortalFilter pf;
            pf.name = f.name;
            for (const QString& p : f.patterns)
                pf.patterns.append({0, p});
            filters.append(pf);
        }
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    }
    return options;
}

// Asks the portal; none in `portalAnswered` when no portal took the request.
QCoro::Task<QStringList> askPortal(QWidget* parent, ChooserRequest request, bool* portalAnswered)
{
    *portalAnswered = false;
    registerPortalTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return {};
    const QString token = QStringLiteral("pel%1").arg(QRandomGenerator::global()->generate());
    auto response = std::make_shared<chooser_detail::PortalResponse>();
    // Listening before the call, so that a quick answer is not missed.
    response->listen(bus, portalRequestPath(bus.baseService(), token));
    const QString method =
        request.kind == ChooserRequest::Kind::saveFile ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile");
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kChooserInterface, method);
    call << parentWindowId(parent) << request.title << portalOptions(request, token);

    QPromise<QDBusMessage> replyPromise;
    QFuture<QDBusMessage> replyFuture = replyPromise.future();
    replyPromise.start();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(request.portalCallLimit.count())));
    auto held = std::make_shared<QPromise<QDBusMessage>>(std::move(replyPromise));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [held](QDBusPendingCallWatcher* w) {
        held->addResult(w->reply());
        held->finish();
        w->deleteLater();
    });
    const QDBusMessage reply = co_await replyFuture;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        logLine(
            QStringLiteral("DesktopChooser"),
            QStringLiteral("no file-chooser portal answered (%1); using the built-in dialog").arg(reply.errorName()));
        response->stop(bus);
        co_return {};
    }
    *portalAnswered = true;
    const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
    if (!handle.isEmpty())
        response->listen(bus, handle);
    const QStringList chosen = co_await response->future();
    response->stop(bus);
    co_return chosen;
}

// Qt's dialog works out every listed entry's icon and type on the interface
// thread, types by the file's contents where its name does not tell (opening
// each file): a folder of 10,000 files then stalls the dialog for a tenth of
// a second. A folder dialog shows no files, so they get a plain icon and the
// plain type Qt gives a file it cannot look into; folders keep what the
// standard provider gives them.
//
// The type is never left empty: the model first stores each listed entry
// without one, and takes the looked-up record at once when the types differ;
// with equal types it compares the two modification times, and each time it
// makes costs a time-zone check (a stat of /etc/localtime), two per file.
class FolderDialogIcons final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(info);
        if (m_file.isNull())
            m_file = QFileIconProvider::icon(File);
        return m_file;
    }
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QFileIconProvider::type(info) : QStringLiteral("File");
    }

private:
    mutable QIcon m_file;
};

// Kept for the program's life: a dialog is taken down with its window, at no
// time an owner here could know of.
QAbstractFileIconProvider* folderDialogIcons()
{
    static auto* provider = new FolderDialogIcons;
    return provider;
}

// The first built-in dialog of a process loads, inside its constructor, what
// every later one finds ready: the font database and a font, the image format
// plugins and the style's drive and folder pictures (kept in Qt's pixmap
// cache). Some 20 ms in one turn; loaded here first, a turn for each, the
// dialog's own turn holds only what every opening costs.
QCoro::Task<> preloadForFirstDialog(QFont font)
{
    static bool done = false;
    if (done)
        co_return;
    done = true;
    co_await keepToolkitSettingsInMemory();
    (void)QFontDatabase::families();
    co_await yieldToEventLoop();
    (void)QFontMetrics(font).horizontalAdvance(QStringLiteral("Look in:"));
    co_await yieldToEventLoop();
    // Loads the format plugins, which the style's first picture read probes.
    (void)QImageReader::supportedImageFormats();
    co_await yieldToEventLoop();
    const QFileIconProvider standard;
    for (const auto type :
         {QFileIconProvider::Computer, QFileIconProvider::Drive, QFileIconProvider::Folder, QFileIconProvider::File})
        (void)standard.icon(type);
    for (const QString& path : {QDir::rootPath(), QDir::homePath()})
        (void)folderDialogIcons()->icon(QFileInfo(path));
    co_await yieldToEventLoop();
}

// Takes a finished dialog down over two later turns rather than in the one
// that ended the choice: its file watcher first, whose inotify instance the
// kernel closes only after a grace period (some 15 ms, the interface thread
// waiting), then the dialog with every entry it listed.
void takeDown(QPointer<QFileDialog> dialog)
{
    QTimer::singleShot(0, [dialog] {
        if (!dialog)
            return;
        if (auto* model = dialog->findChild<QFileSystemModel*>())
            model->setOption(QFileSystemModel::DontWatchForChanges);
        QTimer::singleShot(0, [dialog] { delete dialog.data(); });
    });
}

QCoro::Task<QStringList> askQtDialog(QWidget* parent, ChooserRequest request)
{
    // Qt's dialog opens in the working folder when given none: the user's home
    // is where a person looks first.
    const QString start = request.startFolder.isEmpty() ? QDir::homePath() : request.startFolder;
    auto* dialog = new QFileDialog(parent, request.title, start);
    dialog->setObjectName(QStringLiteral("desktopChooserFallback"));
    switch (request.kind) {
        case ChooserRequest::Kind::folder:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
            dialog->setIconProvider(folderDialogIcons());
            break;
        case ChooserRequest::Kind::openFile: dialog->setFileMode(QFileDialog::ExistingFile); break;
        case ChooserRequest::Kind::openFiles: dialog->setFileMode(QFileDialog::ExistingFiles); break;
        case ChooserRequest::Kind::saveFile:
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            if (!request.suggestedName.isEmpty())
                dialog->selectFile(request.suggestedName);
            break;
    }
    // Every row is one line beside a small icon: one size serves them all, so
    // a folder of a thousand entries is not measured row by row as it lists,
    // in the views or in the typed path's completions.
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        tree->setUniformRowHeights(true);
    if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView")))
        list->setUniformItemSizes(true);
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        if (QCompleter* completer = edit->completer())
            if (auto* popup = qobject_cast<QListView*>(completer->popup()))
                popup->setUniformItemSizes(true);
    QStringList nameFilters;
    for (const ChooserFilter& f : request.filters)
        nameFilters.append(f.name + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);

    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> future = promise->future();
    auto settle = [promise](QStringList value) {
        if (promise->future().isFinished())
            return;
        promise->addResult(value);
        promise->finish();
    };
    QPointer<QFileDialog> guard(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [settle, guard](int result) {
        QStringList chosen;
        if (guard && result == QDialog::Accepted)
            for (const QString& file : guard->selectedFiles())
                if (!file.isEmpty())
                    chosen << file;
        settle(chosen);
        takeDown(guard);
    });
    // A dialog taken down with its window ends the wait as cancelled. Either
    // way it has saved what it remembers to the toolkit's settings by now.
    QObject::connect(dialog, &QObject::destroyed, [settle] {
        settle({});
        saveToolkitSettingsInBackground();
    });
    dialog->open();
    const QStringList chosen = co_await future;
    co_return chosen;
}

}  // namespace

QCoro::Task<QStringList> choosePathsWithDesktop(QWidget* parent, ChooserRequest request)
{
    QPointer<QWidget> guard(parent);
    bool answered = false;
    const QStringList viaPortal = co_await askPortal(parent, request, &answered);
    if (answered)
        co_return viaPortal;
    const QFont font = guard ? guard->font() : QApplication::font();
    co_await preloadForFirstDialog(font);
    if (parent && !guard)
        co_return {};
    const QStringList viaDialog = co_await askQtDialog(guard.data(), request);
    co_return viaDialog;
}

QCoro::Task<std::optional<QString>> chooseWithDesktop(QWidget* parent, ChooserRequest request)
{
    const QStringList chosen = co_await choosePathsWithDesktop(parent, std::move(request));
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString title, QString startFolder)
{
    ChooserRequest request;
    request.kind = ChooserRequest::Kind::folder;
    request.title = title;
    request.startFolder = startFolder;
    const std::optional<QString> chosen = co_await chooseWithDesktop(parent, request);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* parent, QString title, QList<ChooserFilter> filters,
                                                     QString startFolder)
{
    ChooserRequest request;
    request.kind = ChooserRequest::Kind::openFile;
    request.title = title;
    request.filters = filters;
    request.startFolder = startFolder;
    const std::optional<QString> chosen = co_await chooseWithDesktop(parent, request);
    co_return chosen;
}

QCoro::Task<QStringList> chooseFilesToOpen(QWidget* parent, QString title, QList<ChooserFilter> filters,
                                           QString startFolder)
{
    ChooserRequest request;
    request.kind = ChooserRequest::Kind::openFiles;
    request.title = title;
    request.filters = filters;
    request.startFolder = startFolder;
    const QStringList chosen = co_await choosePathsWithDesktop(parent, request);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* parent, QString title, QString suggestedName,
                                                     QList<ChooserFilter> filters, QString startFolder)
{
    ChooserRequest request;
    request.kind = ChooserRequest::Kind::saveFile;
    request.title = title;
    request.suggestedName = suggestedName;
    request.filters = filters;
    request.startFolder = startFolder;
    const std::optional<QString> chosen = co_await chooseWithDesktop(parent, request);
    co_return chosen;
}

FolderChooser desktopFolderChooser()
{
    return [](QWidget* parent, QString title) { return chooseFolder(parent, std::move(title)); };
}

}  // namespace pel
