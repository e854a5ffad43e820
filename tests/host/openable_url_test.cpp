/*
 * Checks `openable_url`, which either returns a rebuilt URL or returns nothing and puts the reason
 * in `refusal`. Tables pair an input with the exact URL expected, null meaning refusal. For the
 * encoded mail links, an accepted result also goes through `expect_harmless_mail_link`, which
 * decodes it as a mail program would and inspects what that program would see. The last test fixes
 * the wording of four refusals.
 */
#include "core/bridge/openable_url.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace quillet::shell {
namespace {

struct Case {
  const char* url;
  const char* opened;  // null: refused
};

// Whole URLs are checked, not their first letters: what is opened is rebuilt from what passed.
TEST(OpenableUrl, OnlyWholeWebMailAndPhoneUrlsPass) {
  // The accepted rows show the rebuilding: the scheme becomes lower case while the host keeps its
  // case, a non-ASCII host turns into punycode, paths are percent-encoded, and spaces vanish from
  // phone numbers. A mail header outside the allowed set is dropped and the rest kept, but a bad
  // address refuses the whole link.
  const Case cases[] = {
      {"https://x.org/a?b=1#c", "https://x.org/a?b=1#c"},
      {"http://x.org", "http://x.org"},
      {"HTTPS://Example.org/Q", "https://Example.org/Q"},
      {"https://ru.wikipedia.org/wiki/Калькулятор",
       "https://ru.wikipedia.org/wiki/"
       "%D0%9A%D0%B0%D0%BB%D1%8C%D0%BA%D1%83%D0%BB%D1%8F%D1%82%D0%BE%D1%80"},
      {"https://пример.рф/", "https://xn--e1afmkfd.xn--p1ai/"},
      {"https://x.org/a b", "https://x.org/a%20b"},
      {"https://[::1]:8080/", "https://[::1]:8080/"},
      {"https:///etc/passwd", nullptr},
      {"http:x.org", nullptr},
      {"https://", nullptr},
      {"https://x.org/\n", nullptr},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"mailto:a@b.c,d@e.f?cc=g@h.i&body=x%26y", "mailto:a@b.c,d@e.f?cc=g@h.i&body=x%26y"},
      {"mailto:x@y?attach=/etc/passwd", "mailto:x@y"},
      {"mailto:x@y?attach=/etc/passwd&Subject=Hi%20there&X-Header=1",
       "mailto:x@y?subject=Hi%20there"},
      {"mailto:?to=a@b.c&bcc=d@e.f", "mailto:?to=a@b.c&bcc=d@e.f"},
      {"mailto:-oProxyCommand@x", nullptr},
      {"mailto:a@b.c?cc=--help", nullptr},
      {"mailto:Name <a@b.c>", nullptr},
      {"mailto:a@b.c%0Abcc:e@f.g", nullptr},
      {"mailto://a@b.c", nullptr},
      {"mailto:nobody", nullptr},
      {"tel:+34123", "tel:+34123"},
      {"tel:+1 (555) 123-4567", "tel:+1(555)123-4567"},
      {"tel:+1-555-123;ext=42", "tel:+1-555-123;ext=42"},
      {"tel:--help", nullptr},
      {"tel:+", nullptr},
      {"tel:123?x=1", nullptr},
      {"tel:123;phone-context=evil", nullptr},
      {"tel:12a3", nullptr},
      {"file:///etc/passwd", nullptr},
      {"ftp://x", nullptr},
      {"quillet://x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"HTTPS//x", nullptr},
      {" https://x", nullptr},
      {"smb://h/s", nullptr},
      {"httpx://x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string refusal;
    auto opened = openable_url(c.url, refusal);
    if (c.opened) {
      EXPECT_EQ(opened, std::optional<std::string>(c.opened)) << c.url << ": " << refusal;
    } else {
      EXPECT_FALSE(opened) << c.url << " -> " << opened.value_or("");
      // The reason differs by scheme in this table, so just the shared prefix is checked.
      EXPECT_TRUE(refusal.starts_with("forbidden url: ")) << c.url;
    }
  }
}

// A mail program reads the link after opening it: the addresses before "?", then "&"-separated
// name=value pairs, each decoded once. However the link was encoded, what it reads must be
// addresses free of "?" and "&" and only the headers a mail link may carry.
void expect_harmless_mail_link(const std::string& url) {
  ASSERT_TRUE(url.starts_with("mailto:")) << url;
  const std::string rest = url.substr(7);
  const auto question = rest.find('?');
  auto decoded = [](const std::string& text) {
    // GLib returns null for a malformed escape; the text used then matches no allowed header name.
    // The result must be released with g_free, which accepts null.
    char* out = g_uri_unescape_string(text.c_str(), nullptr);
    std::string s = out ? out : "<undecodable>";
    g_free(out);
    return s;
  };
  const std::string addresses = decoded(rest.substr(0, question));
  EXPECT_EQ(addresses.find_first_of("?&"), std::string::npos) << url;
  if (question == std::string::npos) return;
  std::string query = rest.substr(question + 1);
  // With `<=`, an empty query or a trailing "&" yields one last empty field, whose empty name
  // fails the check. For `cc=a&`, size 5, fields start at 0 and 5.
  for (std::size_t start = 0; start <= query.size();) {
    const auto end = std::min(query.find('&', start), query.size());
    // Split before decoding: in `subject=x%26attach%3D1` the encoded "&" belongs to the subject,
    // and decoding first would turn it into a second header.
    const std::string field = query.substr(start, end - start);
    const std::string name = decoded(field.substr(0, field.find('=')));
    EXPECT_TRUE(name == "to" || name == "cc" || name == "bcc" || name == "subject" ||
                name == "body")
        << url << " carries " << name;
    // Subject and body are free text and may hold "?" or "&" once decoded, so just the address
    // headers get this check.
    if (name == "to" || name == "cc" || name == "bcc") {
      // With no "=" in the field, npos + 1 wraps to 0 and the whole field is checked.
      const std::string value = decoded(field.substr(field.find('=') + 1));
      EXPECT_EQ(value.find_first_of("?&"), std::string::npos) << url;
    }
    start = end + 1;
  }
}

// Encoding must not smuggle a header past the check: the decision is on the link as the mail
// program will read it.
TEST(OpenableUrl, EncodedMailTricksCarryNoOtherHeader) {
  // An encoded "?" or "&" inside an address refuses the link, even when encoded twice as in %253F.
  // Header names are decoded before they are judged: `%61ttach` is `attach` and is dropped,
  // `%54%4F` is `TO` and comes out as `to`, and `to%26attach` is not an allowed name.
  const Case cases[] = {
      {"mailto:x@y.z%3Fattach%3D%2Fetc%2Fpasswd", nullptr},
      {"mailto:x@y.z%3fattach=/etc/passwd", nullptr},
      {"mailto:a@b.c?to=x@y.z%26attach%3D%2Fetc%2Fpasswd", nullptr},
      {"mailto:a@b.c?cc=x@y.z%3Fattach%3D1", nullptr},
      {"mailto:x@y.z%253Fattach%253D%252Fetc%252Fpasswd", nullptr},
      {"mailto:a@b.c,x@y.z%26attach=1", nullptr},
      {"mailto:a@b.c?%61ttach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?ATTACH=/etc/passwd&%53ubject=Hi", "mailto:a@b.c?subject=Hi"},
      {"mailto:a@b.c?to%26attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?%54%4F=d@e.f&Cc=g@h.i", "mailto:a@b.c?to=d@e.f&cc=g@h.i"},
      {"mailto:a@b.c?subject=x%26attach%3D%2Fetc%2Fpasswd",
       "mailto:a@b.c?subject=x%26attach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.c?body=1&attach=/etc/passwd&body=2", "mailto:a@b.c?body=1&body=2"},
      {"mailto:a@b.c#?attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a=b@c.d", "mailto:a%3Db@c.d"},
      {"mailto:first.last+tag@b.c", "mailto:first.last+tag@b.c"},
  };
  for (const auto& c : cases) {
    std::string refusal;
    auto opened = openable_url(c.url, refusal);
    if (c.opened) {
      EXPECT_EQ(opened, std::optional<std::string>(c.opened)) << c.url << ": " << refusal;
    } else {
      EXPECT_FALSE(opened) << c.url << " -> " << opened.value_or("");
      EXPECT_EQ(refusal, "forbidden url: not a mail address") << c.url;
    }
    if (opened) expect_harmless_mail_link(*opened);
  }
}

TEST(OpenableUrl, RefusalsSayWhatIsWrong) {
  // One string serves the four calls, so each refusal has to replace the previous text, not add to
  // it.
  std::string refusal;
  openable_url("https:///etc/passwd", refusal);
  EXPECT_EQ(refusal, "forbidden url: a web address needs a host");
  openable_url("tel:--help", refusal);
  EXPECT_EQ(refusal, "forbidden url: not a phone number");
  openable_url("mailto:nobody", refusal);
  EXPECT_EQ(refusal, "forbidden url: not a mail address");
  openable_url("file:///etc/passwd", refusal);
  EXPECT_EQ(refusal, "forbidden url: only mailto:, tel:, http:// and https:// may be opened");
}

}  // namespace
}  // namespace quillet::shell
