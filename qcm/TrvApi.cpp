/*
 * Loads the card library with dlopen, fills a TrvApi table with its entry points, and hands the
 * table out as a shared pointer that also owns the loaded library. Install puts a table in place
 * of the library, and Load then returns that table without touching any file.
 */
#include "qcm/TrvApi.h"

#include "platform/ProgramFolder.h"
#include "platform/RuntimeError.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace TrvLibrary {
namespace {

// The loaded library and its table; unloading waits for the last holder of the table.
struct LoadedLibrary {
    void* handle = nullptr;
    TrvApi api;
    ~LoadedLibrary() {
        if (handle) dlclose(handle);
    }
};

template <typename Fn>
void resolve(void* handle, const QString& path, const char* name, Fn& entry) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        throw RuntimeError(453, QStringLiteral("Can't find DLL entry point %1 in %2")
                                    .arg(QString::fromLatin1(name), path));
    }
    entry = reinterpret_cast<Fn>(symbol);
}

// A table installed in place of the library.
std::shared_ptr<const TrvApi> gInstalled;

}  // namespace

void Install(std::shared_ptr<const TrvApi> api) { gInstalled = std::move(api); }

QString FileName() { return QStringLiteral("libTRV600a.so"); }

QString Path() { return LibraryFolder() + QStringLiteral("/") + FileName(); }

std::shared_ptr<const TrvApi> Load(const QString& path) {
    if (gInstalled) return gInstalled;
    if (!QFileInfo(path).isFile()) throw RuntimeError(53, QStringLiteral("File not found: ") + path);
    auto library = std::make_shared<LoadedLibrary>();
    // RTLD_NOW binds all of the library's symbols at load, so a library that cannot be linked
    // fails here with error 48, not at its first call.
    library->handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
        const char* reason = dlerror();
        throw RuntimeError(48, QStringLiteral("Error in loading DLL: ") +
                                   (reason ? QString::fromLocal8Bit(reason) : path));
    }
    TrvApi& api = library->api;
// Each entry resolves into the table field of the same name; any missing one throws, and the
// library is closed as it is released.
#define TRV_RESOLVE(name) resolve(library->handle, path, #name, api.name)
    TRV_RESOLVE(Kor500Startup2);
    TRV_RESOLVE(Kor500Init);
    TRV_RESOLVE(Kor500Material);
    TRV_RESOLVE(Kor500GetMaterial);
    TRV_RESOLVE(Kor500Simulate);
    TRV_RESOLVE(Kor500StartMeas);
    TRV_RESOLVE(Kor500GetReadings);
    TRV_RESOLVE(Kor500GetAnReadings);
    TRV_RESOLVE(Kor500MapSensors);
    TRV_RESOLVE(Kor500MapAnSensors);
    TRV_RESOLVE(Kor500Loop2);
    TRV_RESOLVE(Kor500SetPower);
    TRV_RESOLVE(Kor500Auto);
    TRV_RESOLVE(Kor500FullScale);
    TRV_RESOLVE(Kor500GetPower);
    TRV_RESOLVE(Kor500ZeroSensor);
    TRV_RESOLVE(Kor500Zero2);
#undef TRV_RESOLVE
    // The table pointer shares ownership with the library, so the library stays loaded while any
    // copy of the table is held.
    return std::shared_ptr<const TrvApi>(library, &library->api);
}

}  // namespace TrvLibrary
