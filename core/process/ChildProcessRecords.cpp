// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ChildProcessRecords.h"

#include "core/process/ProcFs.h"
#include "core/fs/JsonStoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace pel {

namespace child_records {

JsonStoreFile storeFile(const QString& path)
{
    JsonStoreFormat format;
    format.schema = QStringLiteral("pel-child-processes");
    format.payloadKey = QStringLiteral("children");
    return JsonStoreFile(path, format, QStringLiteral("ChildProcessRecords"));
}

}  // namespace child_records

ChildProcessRecords::ChildProcessRecords(QString filePath, QString procRoot)
    : m_path(std::move(filePath)), m_procRoot(std::move(procRoot)), m_bootId(procfs::bootId(m_procRoot))
{
    m_writer.setMaxThreadCount(1);
}

ChildProcessRecords::~ChildProcessRecords()
{
    m_writer.waitForDone();
}

void ChildProcessRecords::waitForWrites()
{
    m_writer.waitForDone();
}

QList<ChildProcessRecord> ChildProcessRecords::readPrevious() const
{
    QList<ChildProcessRecord> records;
    const JsonStoreContents contents = child_records::storeFile(m_path).read();
    if (!contents.present || m_bootId.isEmpty() || jsonText(contents.document, "bootId") != m_bootId)
        return records;
    for (const Json& item : contents.payload) {
        if (!item.is_object() || !item.contains("pid") || !item["pid"].is_number_integer() ||
            !item.contains("startTime") || !item["startTime"].is_number_integer())
            continue;
        records.append({item["pid"].get<qint64>(), item["startTime"].get<quint64>(), jsonText(item, "executable")});
    }
    return records;
}

void ChildProcessRecords::add(qint64 pid)
{
    const procfs::ProcStat stat = procfs::readStat(m_procRoot, pid);
    if (!stat.startTime)
        return;
    m_current.append({pid, *stat.startTime, procfs::executable(m_procRoot, pid)});
    save();
}

void ChildProcessRecords::remove(qint64 pid)
{
    if (m_current.removeIf([pid](const ChildProcessRecord& r) { return r.pid == pid; }) > 0)
        save();
}

void ChildProcessRecords::save()
{
    Json children = Json::array();
    for (const ChildProcessRecord& r : m_current)
        children.push_back({{"pid", r.pid}, {"startTime", r.startTime}, {"executable", r.executable}});
    Json extra = {{"bootId", m_bootId}};
    const QString path = m_path;
    (void)QtConcurrent::run(&m_writer, [path, children = std::move(children), extra = std::move(extra)] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        child_records::storeFile(path).write(children, extra);
    });
}

}  // namespace pel
