/*
 * Builds the run-time key table of a record. A first pass gives each entry its key, and a second
 * decides which entries may use theirs; it compares keys across the table, so the first must have
 * finished. Seeds and entries correspond by index, so entries must be at least as long as seeds.
 */
#include "json/field_table.h"

#include <algorithm>
#include <limits>

#include "json/escape.h"

namespace json::detail {
namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string DefaultKey(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 4);
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (!IsUpper(c)) {
      key += c;
      continue;
    }
    if (i > 0) {
      bool after_word = IsLowerOrDigit(name[i - 1]);
      // HTTPServer becomes http_server, split at the S before a lowercase letter, while UserIDs
      // becomes user_ids.
      bool starts_word_after_acronym =
          IsUpper(name[i - 1]) && i + 1 < name.size() &&
          IsLowerOrDigit(name[i + 1]) &&
          // The "s" of "IDs" pluralises the acronym; it starts no word.
          !(name[i + 1] == 's' &&
            (i + 2 == name.size() || IsUpper(name[i + 2])));
      if (after_word || starts_word_after_acronym) key += '_';
    }
    key += static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

void ResolveFields(std::span<const FieldSeed> seeds,
                   std::span<FieldEntry> entries) {
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    FieldEntry& entry = entries[i];
    entry.key = seeds[i].tag.key.empty() ? DefaultKey(seeds[i].name)
                                         : std::string(seeds[i].tag.key);
    entry.omit_empty = seeds[i].tag.omit_empty;
    entry.quoted_key.clear();
    AppendQuoted(entry.quoted_key, entry.key);
    entry.quoted_key += ':';
  }
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    // Skipped and deeper fields are passed over without a write, so the caller must hand in
    // entries whose visible is still false.
    if (seeds[i].tag.skip) continue;
    std::size_t shallowest = std::numeric_limits<std::size_t>::max();
    for (std::size_t j = 0; j < seeds.size(); ++j) {
      if (!seeds[j].tag.skip && entries[j].key == entries[i].key) {
        shallowest = std::min(shallowest, seeds[j].depth);
      }
    }
    if (seeds[i].depth != shallowest) continue;
    std::size_t rivals = 0;
    std::size_t tagged_rivals = 0;
    for (std::size_t j = 0; j < seeds.size(); ++j) {
      if (j == i || seeds[j].tag.skip || seeds[j].depth != shallowest ||
          entries[j].key != entries[i].key) {
        continue;
      }
      ++rivals;
      if (!seeds[j].tag.key.empty()) ++tagged_rivals;
    }
    bool tagged = !seeds[i].tag.key.empty();
    // With two fields of the same key and depth, one tagged, the tagged one has no tagged rival
    // and wins; if both or neither are tagged, both stay hidden.
    entries[i].visible = rivals == 0 || (tagged && tagged_rivals == 0);
  }
}

}  // namespace json::detail
