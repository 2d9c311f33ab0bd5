#include "platform/CurlLibrary.h"

#include "platform/Exception.h"

#include <QString>

#include <dlfcn.h>
#include <mutex>

namespace orv {

namespace {

// The library's run-time name, from the package it comes with.
constexpr const char* kLibraryName = "libcurl.so.4";

// Under the address sanitizer the library's code stays in the process once
// loaded (the class still counts it as unloaded): the leak check at exit
// reads the thread-local blocks of every library, and those of the unloaded
// TLS stacks would be freed memory to it, which ends the test in a crash.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepCode = RTLD_NODELETE;
#else
constexpr int kKeepCode = 0;
#endif

std::mutex libraryMutex;
void* library = nullptr; // all guarded by libraryMutex
int users = 0;
bool keepLoaded = false;
CurlApi loadedApi{};

template <class F> void Resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        throw Exception(QStringLiteral("The HTTP library lacks %1").arg(QLatin1String(name)));
}

void Unload() {
    dlclose(library);
    library = nullptr;
    loadedApi = CurlApi{};
}

void Load() {
    library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | kKeepCode);
    if (!library) {
        const char* reason = dlerror();
        throw Exception(QStringLiteral("The HTTP library could not be loaded: %1")
                            .arg(QString::fromLocal8Bit(reason ? reason : kLibraryName)));
    }
    try {
        Resolve(loadedApi.global_init, "curl_global_init");
        Resolve(loadedApi.global_cleanup, "curl_global_cleanup");
        Resolve(loadedApi.easy_init, "curl_easy_init");
        Resolve(loadedApi.easy_setopt, "curl_easy_setopt");
        Resolve(loadedApi.easy_perform, "curl_easy_perform");
        Resolve(loadedApi.easy_getinfo, "curl_easy_getinfo");
        Resolve(loadedApi.easy_cleanup, "curl_easy_cleanup");
        Resolve(loadedApi.easy_strerror, "curl_easy_strerror");
        Resolve(loadedApi.slist_append, "curl_slist_append");
        Resolve(loadedApi.slist_free_all, "curl_slist_free_all");
    } catch (...) {
        Unload();
        throw;
    }
    const CURLcode result = loadedApi.global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        const QString reason = QString::fromUtf8(loadedApi.easy_strerror(result));
        Unload();
        throw Exception(
            QStringLiteral("The HTTP library could not be initialised: %1").arg(reason));
    }
}

} // namespace

CurlLibrary::CurlLibrary() {
    std::lock_guard lock(libraryMutex);
    if (!library)
        Load();
    ++users;
    m_api = &loadedApi;
}

CurlLibrary::~CurlLibrary() {
    std::lock_guard lock(libraryMutex);
    if (--users > 0 || keepLoaded)
        return;
    loadedApi.global_cleanup();
    Unload();
}

void CurlLibrary::KeepLoaded() {
    std::lock_guard lock(libraryMutex);
    keepLoaded = true;
}

bool CurlLibrary::IsLoaded() {
    std::lock_guard lock(libraryMutex);
    return library != nullptr;
}

} // namespace orv
