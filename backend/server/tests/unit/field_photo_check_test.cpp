#include "storage/field_photo_check.h"

#include <gtest/gtest.h>

namespace gx::storage {
namespace {

const std::string kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(FieldPhotoCheckTest, SaysInOneSentenceWhatDiffersFromTheDeclaration)
{
    const StoredPhoto stored{"image/jpeg", 2048, kSha};
    struct Case
    {
        const char *why;
        DeclaredPhoto declared;
        std::optional<std::string> expected;
    };
    std::string upperSha = kSha;
    for (auto &c : upperSha)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"everything matches", {"image/jpeg", 2048, kSha}, std::nullopt},
        {"type parameters, case and a fingerprint in capitals",
         {"Image/JPEG; q=1", 2048, upperSha},
         std::nullopt},
        {"size",
         {"image/jpeg", 2049, kSha},
         "The stored photo does not match its form: it is 2048 bytes, not the 2049 declared."},
        {"type",
         {"image/png", 2048, kSha},
         "The stored photo does not match its form: its type is image/jpeg, not the image/png declared."},
        {"fingerprint",
         {"image/jpeg", 2048, std::string(64, '0')},
         "The stored photo does not match its form: its SHA-256 fingerprint is not the one declared."},
        {"all three",
         {"image/png", 1, std::string(64, '0')},
         "The stored photo does not match its form: it is 2048 bytes, not the 1 declared; its type is "
         "image/jpeg, not the image/png declared; its SHA-256 fingerprint is not the one declared."},
        {"nothing declared",
         {std::nullopt, std::nullopt, std::nullopt},
         "The stored photo does not match its form: no size was declared; no type was declared; no SHA-256 "
         "fingerprint was declared."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(photoMismatch(c.declared, stored), c.expected) << c.why;
}

} // namespace
} // namespace gx::storage
