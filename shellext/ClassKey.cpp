#include "shellext/ClassKey.h"

#include "platform/RegistryStore.h"
#include "platform/TextTools.h"
#include "shellext/ContextMenuRules.h"
#include "shellext/Spawn.h"
#include "shellext/mvcom.h"

#include <exception>

namespace mv::shellext {

using platform::RegistryStore;
using platform::TRootKey;

std::string ClassKeyPath() {
    return std::string("\\CLSID\\") + com::MorvelanContextMenuClassText;
}
std::string ServerKeyPath() {
    return ClassKeyPath() + "\\InProcServer32";
}

std::string ReadServerPath() {
    try {
        RegistryStore store;
        store.SetRootKey(TRootKey::HKEY_CLASSES_ROOT);
        if (!store.OpenKeyReadOnly(ServerKeyPath())) return "";
        return platform::Trim(store.ReadString(""));
    } catch (const std::exception&) {
        return "";
    }
}

std::string MainProgramPath() {
    std::string library = ReadServerPath();
    size_t slash = library.rfind('/');
    if (slash == std::string::npos) return MainProgramName;
    // Installed, the library lies in <prefix>/libexec/morvelan and the program in
    // <prefix>/bin; in the build tree and a portable copy they lie side by side.
    return ProgramForHelperFolder(library.substr(0, slash + 1), MainProgramName);
}

bool WriteClassKey(const std::string& libraryPath) {
    try {
        RegistryStore store;
        store.SetRootKey(TRootKey::HKEY_CLASSES_ROOT);
        store.OpenKey(ClassKeyPath(), true);
        store.WriteString("", "Morvelan Context Menu");
        // The same key the main program writes; names compare without case.
        store.OpenKey(ClassKeyPath() + "\\InprocServer32", true);
        store.WriteString("", libraryPath);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DeleteClassKey() {
    try {
        RegistryStore store;
        store.SetRootKey(TRootKey::HKEY_CLASSES_ROOT);
        store.DeleteKey(ClassKeyPath());
        // A store that held nothing but our key goes with it.
        store.RemoveFileIfEmpty();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace mv::shellext
