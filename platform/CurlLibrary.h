#pragma once
// The HTTP library, loaded only while a client needs it. Loading it brings
// a few dozen libraries (TLS stacks, Kerberos, LDAP ...) into the process:
// the program pays for them only when it fetches something, and lets them go
// again when the last client is gone.
#include <curl/curl.h>

namespace orv {

// The functions of the library that the HTTP client calls.
struct CurlApi {
    CURLcode (*global_init)(long flags);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// One user of the library: loads and initialises it when it is the first,
// releases it when it is the last. Throws orv::Exception when the library
// cannot be loaded or initialised.
class CurlLibrary {
public:
    CurlLibrary();
    ~CurlLibrary();
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    const CurlApi& api() const { return *m_api; }

    // A transfer that gave up may leave a name lookup running on a thread of
    // the library's own: the library then stays loaded for good.
    static void KeepLoaded();

    // Whether the library is loaded now (for the tests).
    static bool IsLoaded();

private:
    const CurlApi* m_api;
};

} // namespace orv
