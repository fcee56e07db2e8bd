// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Translation model folders ("model.bin" beside a SentencePiece tokenizer)
// and the one translation worker handle. This release starts no translation
// worker, so the handle only ever shuts down a worker that does not exist.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

namespace pel {

std::optional<QString> findTokenizerFile(const QString& folder);
bool isTranslationModelFolder(const QString& folder);
// ai/models/translation first, else the first profile folder (not ".removing")
// that is a translation model folder.
std::optional<QString> findTranslationModelFolder(const QString& appDataDir);

// Translation profiles of the loaded catalogue whose files are all present.
QSet<QString> installedTranslationModelIds(const QString& appDataDir);

class TranslationWorkerService {
public:
    // Waits for the operations queued before it; no worker runs in this
    // release, so it returns at once.
    QCoro::Task<> dispose();
    bool hasWorker() const { return false; }
};

}  // namespace pel
