#pragma once

// The demo clinic's workstation (ScheduleDeskFixture: the mirror bootstrapped from the fake
// clinic on 127.0.0.1, the real sync stack, an offscreen window) with the documents feature's
// services over it, the platform's file dialogs answered by hand, and picked files written to a
// folder of their own outside the application support folder.

#include "features/schedule/schedule_desk_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/files/staged_file_providers.h"
#include "features/documents/application/document_providers.h"
#include "support/database/temp_folder.h"
#include "support/platform/platform_fakes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace navira {

class DocumentsFixture : public ScheduleDeskFixture
{
public:
    using Files = db::LocalFilesTable;
    using Outbox = db::SyncOutboxTable;

    // A PDF whose body carries `marker`, so that its clear bytes can be looked for on disk.
    static QByteArray pdfWith(const QByteArray &marker, qsizetype size = 0)
    {
        QByteArray bytes = QByteArrayLiteral("%PDF-1.7\n") + marker + '\n';
        if (size > bytes.size())
            bytes.append(QByteArray(size - bytes.size(), 'p'));
        return bytes;
    }
    static QByteArray jpegWith(const QByteArray &marker)
    {
        return QByteArrayLiteral("\xFF\xD8\xFF\xE0") + marker;
    }

    // Writes a picked file; returns its full path.
    QString pickedFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = picked.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("the picked file could not be written");
        file.write(bytes);
        return path;
    }

    QString stage(const QString &path,
                  const QString &patient,
                  DeskDocumentCategory category = DeskDocumentCategory::identity,
                  const QString &note = {})
    {
        return await(actions()->stage(category, note, patient, path));
    }

    std::shared_ptr<DocumentActions> actions() { return container.read(documentActionsProvider); }
    std::shared_ptr<DeskDocumentUploader> uploader()
    {
        return container.read(deskDocumentUploaderProvider);
    }
    std::shared_ptr<StagedFileStore> store() { return container.read(stagedFileStoreProvider); }

    std::optional<db::LocalFile> fileRow(const QString &id)
    {
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<Files>(c, db::Where<Files>::eq(Files::id, id));
        }));
    }
    std::vector<db::LocalFile> fileRows()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Files>(c); }));
    }
    std::vector<db::SyncOutboxData> registrations()
    {
        return await(database->read([](sql::Connection &c) {
            return db::select<Outbox>(
                c,
                db::Where<Outbox>::eq(Outbox::actionType, QStringLiteral("RegisterPatientFile")));
        }));
    }

    // Whether any file under the application support folder holds `bytes` in the clear.
    bool supportFolderHolds(const QByteArray &bytes) const
    {
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
                return true;
        }
        return false;
    }

    QString demoPatient() const { return QString::fromStdString(patientId); }
    QString stagedFolder() const { return folder.filePath(QStringLiteral("staged_files")); }

    platform::testing::FakeFileSelector files{channels};
    testing::TempFolder picked;
};

}  // namespace navira
