#include <gtest/gtest.h>

#include "workbench/model/AmbroUrl.h"

namespace ambro::workbench {
namespace {

TEST(AmbroUrl, ReadsTheThreeForms) {
    const struct { const char* text; UrlMode mode; UrlTarget target; int number; const char* at; } table[] = {
        {"ambro://admin@127.0.0.1:17860/live/camera/3", UrlMode::Live, UrlTarget::Camera, 3, ""},
        {"ambro://admin@127.0.0.1:17870/live/view/4", UrlMode::Live, UrlTarget::View, 4, ""},
        {"ambro://admin@127.0.0.1:17880/playback/camera/1?at=2026-12-12T08:30:00",
         UrlMode::Playback, UrlTarget::Camera, 1, "2026-12-12T08:30:00"},
    };
    for (const auto& row : table) {
        const auto parsed = parseAmbroUrl(row.text);
        ASSERT_TRUE(parsed.url) << row.text << ": " << parsed.error;
        EXPECT_EQ(parsed.url->user, "admin");
        EXPECT_EQ(parsed.url->host, "127.0.0.1");
        EXPECT_EQ(parsed.url->mode, row.mode);
        EXPECT_EQ(parsed.url->target, row.target);
        EXPECT_EQ(parsed.url->number, row.number);
        EXPECT_EQ(parsed.url->at.value_or(""), row.at);
        EXPECT_EQ(parsed.url->text(), row.text);
    }
}

TEST(AmbroUrl, APlaybackMomentIsADateAndTime) {
    const auto url = parseAmbroUrl("ambro://admin@127.0.0.1:17880/playback/camera/1?at=2026-12-12T08:30:05").url;
    ASSERT_TRUE(url);
    EXPECT_EQ(url->moment(), platform::DateTime::fromFields(2026, 12, 12, 8, 30, 5));
    EXPECT_FALSE(parseAmbroUrl("ambro://127.0.0.1:17880/playback/camera/1").url->moment());
}

TEST(AmbroUrl, RefusesWhatItCannotOpen) {
    const char* table[] = {
        "ambro://admin:1234@127.0.0.1:17860/live/camera/3",  // a password
        "http://127.0.0.1:17860/live/camera/3",
        "ambro://127.0.0.1/live/camera/3",                   // no port
        "ambro://127.0.0.1:0/live/camera/3",
        "ambro://127.0.0.1:65536/live/camera/3",
        "ambro://:17860/live/camera/3",
        "ambro://127.0.0.1:17860/live/camera/0",
        "ambro://127.0.0.1:17860/live/camera/65",
        "ambro://127.0.0.1:17860/live/view/5",
        "ambro://127.0.0.1:17860/playback/view/1",
        "ambro://127.0.0.1:17860/live/camera/3?at=2026-12-12T08:30:00",
        "ambro://127.0.0.1:17880/playback/camera/1?at=2026-13-12T08:30:00",
        "ambro://127.0.0.1:17880/playback/camera/1?at=yesterday",
        "ambro://127.0.0.1:17860/live/camera/3/4",
        "ambro://127.0.0.1:17860/live/camera/x",
        "ambro://bad%2@127.0.0.1:17860/live/camera/3",
    };
    for (const char* text : table) {
        const auto parsed = parseAmbroUrl(text);
        EXPECT_FALSE(parsed.url) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
}

TEST(AmbroUrl, SaysWhyAPasswordIsRefused) {
    EXPECT_NE(parseAmbroUrl("ambro://a:b@h:1/live/camera/1").error.find("password"),
              std::string::npos);
}

TEST(AmbroUrl, UserNamesAreEncodedBothWays) {
    AmbroUrl url;
    url.user = "night shift:2@depot";
    url.host = "depot.example";
    url.port = 17860;
    const std::string text = url.text();
    EXPECT_EQ(text, "ambro://night%20shift%3A2%40depot@depot.example:17860/live/camera/1");
    EXPECT_EQ(parseAmbroUrl(text).url, url);
}

TEST(AmbroUrl, NoUserMeansTheGuest) {
    const auto parsed = parseAmbroUrl("AMBRO://shop:17860/live/camera/2");
    ASSERT_TRUE(parsed.url);
    EXPECT_EQ(parsed.url->user, "");
    EXPECT_EQ(parsed.url->server(), "shop:17860");
}

}  // namespace
}  // namespace ambro::workbench
