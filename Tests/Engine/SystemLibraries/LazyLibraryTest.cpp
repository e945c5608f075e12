/*
 * Checks code that opens shared libraries on demand. Constructing a LazyLibrary opens nothing; the
 * first Find tries to, and a failure leaves a message naming the library or the function. The
 * later tests call SDL and libcurl through their usual functions and check that results, pointers
 * and error codes come back unchanged.
 */
#include "Engine/SystemLibraries/LazyLibrary.h"

#include <SDL2/SDL.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

using Engine::SystemLibraries::LazyLibrary;

namespace {

TEST(LazyLibrary, AMissingLibraryIsNamedAndNothingIsFound) {
    LazyLibrary missing("libtaxi-no-such-library.so.7");
    EXPECT_FALSE(missing.loaded());
    // The error is still empty here because only the Find below makes an attempt that can fail.
    EXPECT_STREQ(missing.error(), "");
    EXPECT_EQ(missing.Find("anything"), nullptr);
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(std::string(missing.error()).find("libtaxi-no-such-library.so.7 could not be loaded"), std::string::npos)
        << missing.error();
}

TEST(LazyLibrary, AMissingFunctionIsNamed) {
    LazyLibrary z("libz.so.1");
    EXPECT_NE(z.Find("zlibVersion"), nullptr);
    EXPECT_TRUE(z.loaded());
    EXPECT_EQ(z.Find("taxi_no_such_function"), nullptr);
    EXPECT_STREQ(z.error(), "libz.so.1 has no function taxi_no_such_function");
}

// This program links SDL2 only through the lazy functions, so SDL2 is open once it was needed.
TEST(LazyLibrary, SdlOpensOnTheFirstCallThatNeedsIt) {
    auto& sdl = Engine::SystemLibraries::Sdl2();
    // Sdl2() gives a reference to shared state, so this holds only if no earlier test in the same
    // process made SDL open.
    ASSERT_FALSE(sdl.loaded()) << "nothing of SDL was called yet";
    // Questions with a known answer before anything started leave SDL closed.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(SDL_GetCurrentVideoDriver(), nullptr);
    EXPECT_STREQ(SDL_GetError(), "");
    EXPECT_FALSE(sdl.loaded());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    EXPECT_TRUE(sdl.loaded());
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    SDL_Event sent{};
    sent.type = SDL_USEREVENT;
    sent.user.code = 42;
    ASSERT_EQ(SDL_PushEvent(&sent), 1) << SDL_GetError();
    SDL_Event got{};
    // SDL may queue events of its own, so the loop drains the queue and remembers a match instead
    // of expecting the first event to be ours.
    bool seen = false;
    while (SDL_PollEvent(&got)) seen = seen || (got.type == SDL_USEREVENT && got.user.code == 42);
    EXPECT_TRUE(seen);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Options of every argument type reach libcurl as given.
TEST(LazyLibrary, CurlOptionsOfEveryTypeArriveIntact) {
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    int marker = 0;
    // The plus turns the lambda into a plain function pointer, the form a C variadic function can
    // take.
    auto write = +[](char*, size_t size, size_t count, void*) { return size * count; };
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:9/lazy"), CURLE_OK);             // object pointer
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_PRIVATE, &marker), CURLE_OK);                            // object pointer
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 1500L), CURLE_OK);                           // long
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write), CURLE_OK);                        // function
    // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(1) << 40), CURLE_OK);  // off_t
    // An unknown number in the long range must bring back libcurl's own refusal.
    EXPECT_EQ(curl_easy_setopt(easy, static_cast<CURLoption>(CURLOPTTYPE_LONG + 9999), 1L), CURLE_UNKNOWN_OPTION);
    char* url = nullptr;
    ASSERT_EQ(curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
    // The string belongs to the handle, so it is compared before the cleanup.
    EXPECT_STREQ(url, "http://127.0.0.1:9/lazy");
    int* back = nullptr;
    ASSERT_EQ(curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&back)), CURLE_OK);
    EXPECT_EQ(back, &marker);
    EXPECT_STREQ(curl_easy_strerror(CURLE_UNKNOWN_OPTION), "An unknown option was passed in to libcurl");
    curl_easy_cleanup(easy);
}

}  // namespace
