// The libcurl functions the web requests call, opened on first use.
#include <curl/curl.h>

#include <cstdarg>

#include "Engine/SystemLibraries/LazyLibrary.h"

// curl_easy_setopt takes one argument more, whose type the option's number range names.
extern "C" CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    using Fn = CURLcode (*)(CURL*, CURLoption, ...);
    // Looked up on the first call and kept for the process; Require aborts on a missing function,
    // so fn is never null.
    static const auto fn = reinterpret_cast<Fn>(::Engine::SystemLibraries::Curl().Require("curl_easy_setopt"));
    va_list ap;
    va_start(ap, option);
    CURLcode result;
    // A va_list cannot be passed on to another variadic function, so the argument is read here and
    // passed again. It must be read as the type the caller pushed, hence the split by number
    // range: CURLOPT_TIMEOUT (13) takes a long, CURLOPT_URL (10002) a pointer,
    // CURLOPT_WRITEFUNCTION (20011) a function pointer.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = fn(curl, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT || option >= CURLOPTTYPE_BLOB) {
        // Blob options are numbered above the curl_off_t ones; without the second test they would
        // reach the last branch and be read as integers.
        result = fn(curl, option, va_arg(ap, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = fn(curl, option, va_arg(ap, void (*)()));
    } else {
        result = fn(curl, option, va_arg(ap, curl_off_t));
    }
    va_end(ap);
    return result;
}

// curl_easy_getinfo's third argument is always a pointer to the answer.
extern "C" CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    using Fn = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto fn = reinterpret_cast<Fn>(::Engine::SystemLibraries::Curl().Require("curl_easy_getinfo"));
    va_list ap;
    va_start(ap, info);
    // The pointed-to type depends on info, but only the address is forwarded.
    void* answer = va_arg(ap, void*);
    va_end(ap);
    return fn(curl, info, answer);
}

// The three init calls use Find and return their failure value without libcurl; the others abort.
// Callers must therefore check an init result before calling anything else here.
TAXI_LAZY(Curl, void, curl_easy_cleanup, (CURL *a0), (a0))
TAXI_LAZY_OR(Curl, CURL *, curl_easy_init, (), (), nullptr)
TAXI_LAZY(Curl, const char *, curl_easy_strerror, (CURLcode a0), (a0))
TAXI_LAZY_OR(Curl, CURLcode, curl_global_init, (long a0), (a0), CURLE_FAILED_INIT)
TAXI_LAZY(Curl, CURLMcode, curl_multi_add_handle, (CURLM *a0, CURL *a1), (a0, a1))
TAXI_LAZY(Curl, CURLMcode, curl_multi_cleanup, (CURLM *a0), (a0))
TAXI_LAZY(Curl, CURLMsg *, curl_multi_info_read, (CURLM *a0, int *a1), (a0, a1))
TAXI_LAZY_OR(Curl, CURLM *, curl_multi_init, (), (), nullptr)
TAXI_LAZY(Curl, CURLMcode, curl_multi_perform, (CURLM *a0, int *a1), (a0, a1))
TAXI_LAZY(Curl, CURLMcode, curl_multi_poll, (CURLM *a0, struct curl_waitfd a1[], unsigned int a2, int a3, int *a4), (a0, a1, a2, a3, a4))
TAXI_LAZY(Curl, CURLMcode, curl_multi_remove_handle, (CURLM *a0, CURL *a1), (a0, a1))
TAXI_LAZY(Curl, struct curl_slist *, curl_slist_append, (struct curl_slist *a0, const char *a1), (a0, a1))
TAXI_LAZY(Curl, void, curl_slist_free_all, (struct curl_slist *a0), (a0))
