#pragma once
// MIME types as the desktop gives them, from the shared MIME database.
#include <string>
#include <vector>

namespace mv {

// The MIME type the desktop gives a path ("inode/directory" for folders).
std::string MimeTypeOfPath(const std::string& path);
// The types a MIME type inherits from, nearest first; empty for an unknown type.
std::vector<std::string> MimeTypeAncestors(const std::string& mimeType);
// Whether the desktop knows a file type by this extension (without its dot, any case).
bool IsKnownExtension(const std::string& extension);
// The description the shared MIME database gives a file of this name, judged by its
// name alone (the file need not exist; folders before the last "/" or "\" are
// ignored), in the language asked for ("pt_BR", "es"; "pt_BR" falls back to "pt")
// and in English where the database has no text in that language. Empty when the
// name matches no known type.
std::string MimeTypeComment(const std::string& fileName, const std::string& language);

} // namespace mv
