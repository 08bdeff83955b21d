#pragma once

#include <string>
#include <string_view>

namespace pinpost::answers {

// Makes bytes from outside (a database record, a hosts file, a DNS answer, a client's request)
// safe to place in a page line: "&", "<", ">" and '"' become entities, so no value can close the
// tag around it or forge a line the client's patterns read; control characters become spaces,
// so a value never breaks its line; bytes that are not well-formed UTF-8 become U+FFFD.
std::string EscapeHtmlText(std::string_view bytes);

// For a value the client reads out of a table cell and shows as it stands, since it decodes no
// entities: only "<" and ">" become entities, so the value cannot close its cell or start a row
// of its own; "&" and '"' stay as they are, so a name like "A&B" reaches the window unchanged.
// Control characters and bytes that are not UTF-8 are handled as above.
std::string CellText(std::string_view bytes);

} // namespace pinpost::answers
