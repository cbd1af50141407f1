/*
 * Checks the text helpers for '?' lists and the mapping of a MySQL duplicate-key error to an
 * application error. Errors are built by hand with their code, 1062 for a duplicate entry, so no
 * server is needed; translateDuplicate is tried on a bare error, a Result and a Status.
 */
#include <gtest/gtest.h>

#include "database/errors.h"
#include "database/placeholders.h"

namespace database {
namespace {

TEST(PlaceholdersTest, ListsAndRowGroups) {
  EXPECT_EQ(Placeholders(1), "?");
  EXPECT_EQ(Placeholders(3), "?, ?, ?");
  // The arguments are columns, then rows: 2 and 3 give three groups of two markers.
  EXPECT_EQ(RowPlaceholders(2, 1), "(?, ?)");
  EXPECT_EQ(RowPlaceholders(2, 3), "(?, ?), (?, ?), (?, ?)");
}

constexpr util::ErrorKind kDuplicateCode{"物料编码已存在"};

TEST(TranslateDuplicateTest, OnlyDuplicateEntryErrorsAreTranslated) {
  util::Error duplicate =
      util::Error("Error 1062 (23000): Duplicate entry 'M-1' for key 'uk'")
          .WithCode(1062);
  util::Error other =
      util::Error("Error 1452 (23000): Cannot add or update a child row")
          .WithCode(1452);

  // The number decides, not words that merely appear in a message.
  util::Error quoting =
      util::Error("Error 1644 (45000): trigger says: Duplicate entry 'M-1'")
          .WithCode(1644);

  EXPECT_TRUE(IsDuplicateEntry(duplicate));
  // Wrapping adds context but must keep the error recognizable.
  EXPECT_TRUE(IsDuplicateEntry(util::Error::Wrap("creating", duplicate)));
  EXPECT_FALSE(IsDuplicateEntry(other));
  EXPECT_FALSE(IsDuplicateEntry(quoting));

  util::Error translated = translateDuplicate(duplicate, kDuplicateCode);
  EXPECT_TRUE(translated.Is(kDuplicateCode));
  EXPECT_EQ(translated.text(), "物料编码已存在");
  // Other errors keep their text, and the successes below pass through.
  EXPECT_EQ(translateDuplicate(other, kDuplicateCode).text(), other.text());

  util::Result<int64_t> ok = 5;
  EXPECT_EQ(translateDuplicate(ok, kDuplicateCode).value(), 5);
  util::Status failed = util::Unexpected(duplicate);
  EXPECT_TRUE(
      translateDuplicate(failed, kDuplicateCode).error().Is(kDuplicateCode));
  EXPECT_TRUE(translateDuplicate(util::Status(), kDuplicateCode));
}

}  // namespace
}  // namespace database
