/*
 * Answers MIME questions from one shared QMimeDatabase: the type of a path, the ancestors of a
 * type, whether an extension is known, and a type's description in a chosen language. Descriptions
 * are read from the type's own XML file in the shared MIME data folders, parsed once per type and
 * cached under a lock, so any language that file holds can be served. Qt's own comment for the
 * type is the last fallback.
 */
#include "platform/desktop/Mime.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace mv {
namespace {

// One database for every caller in this file, built on first use.
QMimeDatabase& Database() {
    static QMimeDatabase database;
    return database;
}

// The comments of a type's own file in the database (mime/<type>.xml), by language;
// the comment without a language is stored under "".
std::map<std::string, std::string> ReadTypeComments(const QString& typeName) {
    std::map<std::string, std::string> comments;
    const QString path =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime/") + typeName + QStringLiteral(".xml"));
    QFile file(path);
    // No file for the type, or one that can't be opened, gives an empty map, and MimeTypeComment
    // then falls back to Qt's comment.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return comments;
    QXmlStreamReader xml(&file);
    // The root element sits at depth 1, so the type's own comment elements are at depth 2; the
    // count drops on each end element.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) --depth;
        if (token != QXmlStreamReader::StartElement) continue;
        ++depth;
        // Only the type's own comments, not those of nested elements.
        if (depth != 2 || xml.name() != QLatin1String("comment")) continue;
        const std::string language = xml.attributes().value(QStringLiteral("xml:lang")).toString().toStdString();
        const std::string text = xml.readElementText().toStdString();
        --depth; // readElementText consumed the end element
        // Empty texts are skipped, and emplace keeps the first comment for a language that appears
        // twice.
        if (!text.empty()) comments.emplace(language, text);
    }
    return comments;
}

} // namespace

std::string MimeTypeComment(const std::string& fileName, const std::string& language) {
    const size_t slash = fileName.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // A name with "/" at its end is a folder's: the folder type's comment.
    const bool folder = fileName.size() > 1 && fileName.back() == '/';
    // A bare "/" is one character long, so it is neither a folder here nor has a base name, and
    // gives an empty result.
    if (base.empty() && !folder) return {};
    const QMimeType type = folder ? Database().mimeTypeForName("inode/directory")
                                  : Database().mimeTypeForFile(QString::fromStdString(base), QMimeDatabase::MatchExtension);
    // isDefault is the catch-all type, so a name whose extension matches nothing returns empty
    // instead of a generic description.
    if (!type.isValid() || type.isDefault()) return {};

    // The database's files are read once per type.
    static std::mutex lock;
    static std::map<std::string, std::map<std::string, std::string>> cache;
    // The lock is held through the file read, so two threads asking for the same new type read its
    // file only once.
    const std::lock_guard<std::mutex> guard(lock);
    const std::string typeName = type.name().toStdString();
    auto it = cache.find(typeName);
    if (it == cache.end()) it = cache.emplace(typeName, ReadTypeComments(type.name())).first;
    const std::map<std::string, std::string>& comments = it->second;
    // Languages are tried most specific first: "pt_BR" gives "pt_BR", then "pt", then the
    // unlabelled comment "".
    std::vector<std::string> wanted = {language};
    if (const size_t cut = language.find('_'); cut != std::string::npos) wanted.push_back(language.substr(0, cut));
    wanted.push_back("");
    for (const std::string& lang : wanted)
        if (auto found = comments.find(lang); found != comments.end()) return found->second;
    // No comment in the file for any of them: Qt's own description of the type.
    return type.comment().toStdString();
}

std::string MimeTypeOfPath(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder; any other path, even one that
    // can't be stat'ed, is left to the database.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "inode/directory";
    return Database().mimeTypeForFile(QString::fromStdString(path)).name().toStdString();
}

std::vector<std::string> MimeTypeAncestors(const std::string& mimeType) {
    std::vector<std::string> out;
    const QMimeType type = Database().mimeTypeForName(QString::fromStdString(mimeType));
    // An unknown name gives an invalid type and so an empty list.
    if (type.isValid())
        for (const QString& parent : type.allAncestors()) out.push_back(parent.toStdString());
    return out;
}

bool IsKnownExtension(const std::string& extension) {
    if (extension.empty()) return false;
    // A dummy base name turns the extension into a file name the glob patterns can match: "png"
    // becomes "x.png".
    const QString name = QStringLiteral("x.") + QString::fromStdString(extension);
    for (const QMimeType& type : Database().mimeTypesForFileName(name))
        if (!type.isDefault()) return true;
    // The globs are matched case-sensitively first; an upper-case extension counts too.
    for (const QMimeType& type : Database().mimeTypesForFileName(name.toLower()))
        if (!type.isDefault()) return true;
    return false;
}

} // namespace mv
