/*
 * Supplies the file chooser's texts, either the built-in ones or those read from a page's JSON.
 * Reading stops at the first missing or non-string field and returns only an error, so a caller
 * never gets a half-filled record.
 */
#include "core/desktop/file_chooser_labels.h"

#include "core/desktop/menu_labels.h"

namespace quillet::desktop {

FileChooserLabels default_file_chooser_labels() {
  return FileChooserLabels{"Выбор файлов", "Отмена", "Открыть"};
}

Result<FileChooserLabels> deserialize_file_chooser_labels(const json& value) {
  if (!value.is_object()) {
    return error_text("invalid type: " + describe_json_value(value) +
                      ", expected struct FileChooserLabels");
  }
  FileChooserLabels labels;
  // Member pointers let one loop check and fill all three fields; title is checked first, then
  // cancel, then accept.
  for (auto [key, member] : {std::pair{"title", &FileChooserLabels::title},
                             std::pair{"cancel", &FileChooserLabels::cancel},
                             std::pair{"accept", &FileChooserLabels::accept}}) {
    auto found = value.find(key);
    if (found == value.end()) return error_text(std::string("missing field `") + key + "`");
    if (!found->is_string()) {
      return error_text("invalid type: " + describe_json_value(*found) + ", expected a string");
    }
    labels.*member = found->get<std::string>();
  }
  return labels;
}

}  // namespace quillet::desktop
