#pragma once
// What an installer leaves in the user's desktop, under the XDG folders: its
// program group (desktop entries gathered in a submenu), its file associations
// (MIME types and default applications) and the icon both show.
#include <functional>
#include <string>

namespace mv::sfx {

// Makes every missing folder of the path.
void MakeFolders(const std::string& path);
// Writes the file whole (its folders made), replacing it at once.
void WriteText(const std::string& path, const std::string& text);

class TSfxDesktop {
public:
    // A path value of the settings made absolute (codes expanded).
    using TResolve = std::function<std::string(const std::string&)>;

    // id names the files (DesktopId of the group or the title).
    explicit TSfxDesktop(std::string id) : id(std::move(id)) {}
    // Saves the installer's icon for the entries; nothing when there is none.
    void SaveIcon(const std::string& bytes);
    // items: one "application|description" a line.
    void MakeGroup(const std::string& group, const std::string& items, const TResolve& resolve);
    // assoc: one "application|extension|description" a line.
    void MakeAssociations(const std::string& assoc, const TResolve& resolve);

private:
    // open: the entry opens app with the desktop's opener (a document) instead of running it.
    std::string DesktopEntry(const std::string& name, const std::string& app, const std::string& extra,
                             bool open = false);

    std::string id, iconPath;
};

} // namespace mv::sfx
