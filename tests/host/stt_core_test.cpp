// The decisions of a cloud transcription that need no network: names, WAV files, the messages
// sent, the upgrade handshake, the server's frames and what its replies mean.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/stt/stt_replies.h"
#include "core/stt/stt_request.h"
#include "core/stt/wav.h"
#include "core/stt/websocket.h"

namespace quillet::stt {
namespace {

// A name must end in lower-case ".wav", must not start with a dot, and is made of ASCII letters,
// digits, dots, hyphens and underscores. The two long rows fix the bound: 96 + 4 = 100 bytes pass
// and 101 do not. As no slash can get in, a name cannot lead to another folder.
TEST(SttNames, KeepEveryPathInsideItsFolder) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"a.wav", true},
      {"rec-2026_01.v2.wav", true},
      {std::string(96, 'x') + ".wav", true},
      {std::string(97, 'x') + ".wav", false},
      {".wav", false},
      {".x.wav", false},
      {"note.WAV", false},
      {"my note.wav", false},
      {"zapis\xD1\x8C.wav", false},
      {"../a.wav", false},
      {"a/b.wav", false},
      {"a.wav.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(recording_name_ok(c.name), c.ok) << c.name;
}

// Folder words are matched exactly, so "Cache" is unknown rather than a second spelling of
// "cache". The limits are tried on both sides: 4096 bytes is the longest key and 100 the longest
// model name, and neither may be empty.
TEST(SttArguments, SourcesKeysAndModels) {
  EXPECT_EQ(source_folder("cache"), SourceFolder::Cache);
  EXPECT_EQ(source_folder("attachment"), SourceFolder::Attachment);
  EXPECT_EQ(source_folder("Cache"), SourceFolder::Unknown);
  EXPECT_EQ(source_folder(""), SourceFolder::Unknown);
  EXPECT_FALSE(key_length_ok(""));
  EXPECT_TRUE(key_length_ok(std::string(4096, 'k')));
  EXPECT_FALSE(key_length_ok(std::string(4097, 'k')));
  EXPECT_FALSE(model_ok(""));
  EXPECT_TRUE(model_ok(std::string(100, 'm')));
  EXPECT_FALSE(model_ok(std::string(101, 'm')));
  // A tab passes, and so does UTF-8 text, whose non-ASCII bytes all lie at 0x80 or above. CR, LF,
  // null and 0x7F do not: a line break inside a key would end its HTTP header and begin another
  // one, as the "X-Evil" value tries to.
  EXPECT_FALSE(has_control_bytes("abc\tdef"));
  EXPECT_FALSE(has_control_bytes("ключ"));
  EXPECT_TRUE(has_control_bytes("abc\r\nX-Evil: 1"));
  EXPECT_TRUE(has_control_bytes(std::string("a\0b", 3)));
  EXPECT_TRUE(has_control_bytes("a\x7F"));
}

TEST(SttMessages, ConfigurationIsCompactAndOrdered) {
  // The text is compared whole, so the order of the fields and the absence of spaces count.
  // "en-US" and "en" come out as one hint: the region is cut off and the repeat is dropped.
  EXPECT_EQ(
      config_message({"ru", "en-US", "en"}, "stt-rt"),
      R"({"audio_format":"pcm_s16le","language_hints":["ru","en"],"model":"stt-rt","num_channels":1,"sample_rate":16000})");
  // The quote in the model name has to be escaped or it would end the JSON string early. No
  // languages give an empty array, not a missing field.
  EXPECT_EQ(
      config_message({}, "m\"x"),
      R"({"audio_format":"pcm_s16le","language_hints":[],"model":"m\"x","num_channels":1,"sample_rate":16000})");
  EXPECT_EQ(kFinalizeMessage.size(), 19u);
  // One second is 16000 samples of 2 bytes, so 32000 bytes. The largest 32-bit number of seconds
  // times that needs 47 bits, so the product has to be formed in 64 bits or it would wrap.
  EXPECT_EQ(audio_limit(0xFFFFFFFFu), 0xFFFFFFFFull * 32000u);
}

TEST(SttMessages, TrimsUnicodeWhiteSpace) {
  // The text is followed by a no-break space and an ideographic space, which a trim that knows
  // only ASCII would leave. The space between the two words stays.
  EXPECT_EQ(trim_unicode_space(" \t\n Привет мир \xC2\xA0\xE3\x80\x80"), "Привет мир");
  EXPECT_EQ(trim_unicode_space("\xC2\x85x\xE2\x80\xA8"), "x");
  EXPECT_EQ(trim_unicode_space("   "), "");
  EXPECT_EQ(trim_unicode_space("a\xE2\x80\x8B"),
            "a\xE2\x80\x8B");  // zero-width space is no white space
}

// ---- WAV files ----

std::string le32(std::uint32_t v) {
  // The shifts put the low byte first, as WAV needs it, whatever the byte order of the machine.
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// The size is given apart from the body so that a test can write a header that lies about its
// length. No pad byte is added; a caller has to append one after an odd body when another chunk
// follows.
std::string chunk(const std::string& id, const std::string& body, std::uint32_t size) {
  return id + le32(size) + body;
}
std::string fmt(std::uint16_t tag = 1, std::uint16_t channels = 1, std::uint32_t rate = 16000,
                std::uint16_t bits = 16) {
  // In order: format tag, channels, sample rate, bytes per second, bytes per frame and bits per
  // sample. The defaults give 16000 * 1 * 16 / 8 = 32000 bytes per second and 2 bytes per frame.
  const std::string body = le16(tag) + le16(channels) + le32(rate) +
                           le32(rate * channels * bits / 8) +
                           le16(static_cast<std::uint16_t>(channels * bits / 8)) + le16(bits);
  return chunk("fmt ", body, 16);
}
std::string riff(const std::string& chunks) {
  // The size counts the "WAVE" tag and the chunks, but not the 8 bytes in front of them.
  return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}

// Only 16 kHz mono 16-bit PCM is usable, and fmt and data may come in either order. A declared
// size that runs past the end is cut to the bytes present, here from 100000 to 100, but a file
// left with less than one whole sample is refused. The cuts at 11 and 19 bytes end one byte short
// of the RIFF header and of the first chunk header.
TEST(SttWav, FindsTheSamplesOfUsableFilesOnly) {
  const std::string pcm(100, '\x01');
  const std::string good = riff(fmt() + chunk("data", pcm, 100));
  // Each pair is the offset and length of the samples. In the plain file that is 12 bytes of RIFF
  // header, 24 of fmt and 8 of data header, so 44. The odd LIST chunk adds 8 + 3 and a pad byte,
  // so 56; a walk that forgot the pad would miss fmt by one byte. A first data chunk of two bytes
  // adds 8 + 2, so 54.
  const struct {
    const char* what;
    std::string file;
    std::optional<std::pair<std::size_t, std::size_t>> samples;
  } cases[] = {
      {"plain", good, std::pair{44, 100}},
      {"odd chunk before fmt",
       riff(chunk("LIST", "abc", 3) + std::string(1, '\0') + fmt() + chunk("data", pcm, 100)),
       std::pair{56, 100}},
      {"data longer than the file", riff(fmt() + chunk("data", pcm, 100000)), std::pair{44, 100}},
      {"data before fmt", riff(chunk("data", pcm, 100) + fmt()), std::pair{20, 100}},
      {"the last data counts", riff(fmt() + chunk("data", "ab", 2) + chunk("data", pcm, 100)),
       std::pair{54, 100}},
      {"44.1 kHz", riff(fmt(1, 1, 44100) + chunk("data", pcm, 100)), std::nullopt},
      {"stereo", riff(fmt(1, 2) + chunk("data", pcm, 100)), std::nullopt},
      {"8-bit", riff(fmt(1, 1, 16000, 8) + chunk("data", pcm, 100)), std::nullopt},
      {"float", riff(fmt(3, 1, 16000, 32) + chunk("data", pcm, 100)), std::nullopt},
      {"no fmt", riff(chunk("data", pcm, 100)), std::nullopt},
      {"short fmt", riff(chunk("fmt ", std::string(14, '\0'), 14) + chunk("data", pcm, 100)),
       std::nullopt},
      {"no data", riff(fmt()), std::nullopt},
      {"one byte of data", riff(fmt() + chunk("data", "a", 1)), std::nullopt},
      {"data header at the very end", riff(fmt() + chunk("data", "", 50)), std::nullopt},
      {"not RIFF", "RIFX" + good.substr(4), std::nullopt},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), std::nullopt},
      {"11 bytes", good.substr(0, 11), std::nullopt},
      {"19 bytes", good.substr(0, 19), std::nullopt},
      {"empty", "", std::nullopt},
      // A size near 4 GiB must end the walk, not wrap it round.
      {"huge chunk", riff(fmt() + chunk("data", pcm, 100) + chunk("JUNK", "", 0xFFFFFFFFu)),
       std::pair{44, 100}},
  };
  for (const auto& c : cases) {
    auto found = find_wav_samples(c.file);
    // An ASSERT, because the expected pair is read below and must be there whenever something was
    // found.
    ASSERT_EQ(found.has_value(), c.samples.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->offset, c.samples->first) << c.what;
      EXPECT_EQ(found->length, c.samples->second) << c.what;
    }
  }
}

TEST(SttWav, SendsAnEvenLengthWithinTheLimit) {
  // An odd count would split the last 16-bit sample, so 32001 goes down to 32000 even though ten
  // seconds would allow 320000. In the next case the limit decides: two seconds are 64000 bytes.
  EXPECT_EQ(audio_to_send({44, 32001}, audio_limit(10)).length, 32000u);
  EXPECT_EQ(audio_to_send({44, 320000}, audio_limit(2)).length, 64000u);
  EXPECT_EQ(audio_to_send({44, 320000}, audio_limit(0)).length, 0u);
  EXPECT_EQ(audio_to_send({44, 7}, audio_limit(1)).length, 6u);
}

// ---- the WebSocket layer ----

TEST(SttWebSocket, ClientFramesAreMasked) {
  // The mask is passed in, so the whole frame is predictable. The second byte of the first frame,
  // 0x85, is the mask bit 0x80 plus the length 5, and "H" goes out as 0x48 xor 0x37 = 0x7F.
  const MaskKey mask{0x37, 0xfa, 0x21, 0x3d};
  // RFC 6455 5.7: a masked "Hello".
  EXPECT_EQ(client_frame(Opcode::Text, "Hello", mask),
            "\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58");
  // Without a payload the mask bit and the four mask bytes are still sent.
  EXPECT_EQ(client_frame(Opcode::Close, "", mask), std::string("\x88\x80\x37\xfa\x21\x3d"));
  EXPECT_EQ(client_frame(Opcode::Text, "", mask), std::string("\x81\x80\x37\xfa\x21\x3d"));
  const std::string frame = client_frame(Opcode::Binary, std::string(3200, 'a'), mask);
  // A length from 126 up moves to a field of its own. 0xFE is the mask bit plus 126, and 3200
  // follows as 0x0C80 in two bytes, high byte first.
  EXPECT_EQ(frame.substr(0, 4), std::string("\x82\xFE\x0C\x80"));
  EXPECT_EQ(frame.size(), 4u + 4u + 3200u);
  // Past 65535 the marker is 127 and the length takes eight bytes, 70000 being 0x11170. The
  // expected text is given its size because it holds null bytes.
  EXPECT_EQ(client_frame(Opcode::Binary, std::string(70000, 'a'), mask).substr(0, 10),
            std::string("\x82\xFF\0\0\0\0\0\x01\x11\x70", 10));
}

TEST(SttWebSocket, UpgradeRequestCarriesTheKeyOnlyAsBearer) {
  auto request =
      upgrade_request("stt.example", "/transcribe-websocket", "dGhlIHNhbXBsZSBub25jZQ==", "sk-1");
  ASSERT_TRUE(request);
  EXPECT_EQ(*request,
            "GET /transcribe-websocket HTTP/1.1\r\nHost: stt.example\r\nConnection: Upgrade\r\n"
            "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
            "dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Authorization: Bearer sk-1\r\n\r\n");
  // The whole request is refused; the key is not sent in a shortened or escaped form.
  EXPECT_FALSE(upgrade_request("h", "/p", "k", "sk\r\nHost: evil"));
  // This nonce and its answer are the example pair of RFC 6455, so the hash is checked against the
  // standard and not against itself.
  EXPECT_EQ(accept_value("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(SttWebSocket, UpgradeAnswers) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  // Header names and the Upgrade and Connection values ignore case, Connection is a
  // comma-separated list, and spaces around a value are dropped; the second row needs all of this.
  // A 101 whose accept value is wrong or whose Upgrade header is missing is Broken. Without a 101
  // the status decides: 401 to 403 are Refused, the other ones here Failed.
  const struct {
    std::string head;
    std::optional<UpgradeCheck> check;  // nothing: not an HTTP answer
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
       UpgradeCheck::Upgraded},
      {"HTTP/1.1 101 OK\r\nupgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n"
       "sec-websocket-accept:  s3pPLMBiTxaQ9kYGzzhZRbK+xOo= \r\n\r\n",
       UpgradeCheck::Upgraded},
      {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
       "wrong\r\n\r\n",
       UpgradeCheck::Broken},
      {"HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
       "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
       UpgradeCheck::Broken},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", UpgradeCheck::Refused},
      {"HTTP/1.1 402 Payment Required\r\n\r\n", UpgradeCheck::Refused},
      {"HTTP/1.0 403 Forbidden\r\n\r\n", UpgradeCheck::Refused},
      {"HTTP/1.1 400 Bad Request\r\n\r\n", UpgradeCheck::Failed},
      {"HTTP/1.1 500 Internal Server Error\r\n\r\n", UpgradeCheck::Failed},
      {"HTTP/1.1 200\r\n\r\n", UpgradeCheck::Failed},
      {"SSH-2.0-OpenSSH\r\n\r\n", std::nullopt},
      {"HTTP/1.1 20x OK\r\n\r\n", std::nullopt},
      {"HTTP/1.1 101 OK\r\nno colon here\r\n\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // Parsing comes first and gives nothing for a bad status number or a header line without a
    // colon, so check_upgrade only ever sees a well-formed answer.
    auto answer = parse_upgrade_answer(c.head);
    ASSERT_EQ(answer.has_value(), c.check.has_value()) << c.head;
    if (answer) {
      EXPECT_EQ(check_upgrade(*answer, key), *c.check) << c.head;
    }
  }
}

// Builds an unmasked frame, as a server must send it. The caller gives the whole first byte, final
// bit 0x80 and opcode together, so a test can set any bit wrongly. The size is cut to 16 bits, so
// a payload may be at most 65535 bytes.
std::string server_frame(std::uint8_t first, const std::string& payload) {
  std::string out{static_cast<char>(first)};
  if (payload.size() < 126) {
    out.push_back(static_cast<char>(payload.size()));
  } else {
    out.push_back(126);
    // Frames want the high byte first and le16 gives the low one first, so the two are swapped:
    // 300 is 0x012C and goes out as 01 2C.
    out += le16(static_cast<std::uint16_t>(payload.size())).substr(1, 1) +
           le16(static_cast<std::uint16_t>(payload.size())).substr(0, 1);
  }
  return out + payload;
}

TEST(SttWebSocket, ReaderAssemblesMessagesAcrossReads) {
  FrameReader reader;
  Message m;
  // 0x01 opens a text message without the final bit and 0x80 ends it, with a ping in between. The
  // binary message of 300 bytes brings in the two-byte length.
  const std::string stream = server_frame(0x01, "{\"tok") + server_frame(0x89, "p") +
                             server_frame(0x80, "ens\":[]}") +
                             server_frame(0x82, std::string(300, 'b')) + server_frame(0x88, "");
  std::vector<std::pair<Opcode, std::string>> seen;
  // One byte at a time: a read may end anywhere inside a frame.
  for (char c : stream) {
    reader.feed(std::string_view(&c, 1));
    while (reader.next(m) == FrameReader::Step::Message) seen.emplace_back(m.opcode, m.payload);
  }
  ASSERT_EQ(seen.size(), 4u);
  // The ping comes out first although the text began before it. Control frames may stand inside a
  // fragmented message and are handed out at once, while the text waits for its last fragment.
  EXPECT_EQ(seen[0], (std::pair{Opcode::Ping, std::string("p")}));
  EXPECT_EQ(seen[1], (std::pair{Opcode::Text, std::string("{\"tokens\":[]}")}));
  EXPECT_EQ(seen[2].first, Opcode::Binary);
  EXPECT_EQ(seen[2].second.size(), 300u);
  EXPECT_EQ(seen[3], (std::pair{Opcode::Close, std::string()}));
}

TEST(SttWebSocket, ReaderRefusesBrokenStreams) {
  // Each stream breaks one rule. 0xC1 is a final text frame with the extra bit 0x40, 0x09 is a
  // ping without the final bit, and a ping of 126 bytes is one over what a control frame may
  // carry.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"masked server frame", std::string("\x81\x81\x01\x02\x03\x04x", 7)},
      {"reserved bit", server_frame(0xC1, "x")},
      {"reserved opcode", server_frame(0x83, "x")},
      {"fragmented ping", server_frame(0x09, "x")},
      {"long ping", server_frame(0x89, std::string(126, 'x'))},
      {"stray continuation", server_frame(0x80, "x")},
      {"new message inside a fragmented one", server_frame(0x01, "a") + server_frame(0x81, "b")},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    reader.feed(c.bytes);
    Message m;
    EXPECT_EQ(reader.next(m), FrameReader::Step::Broken) << c.what;
  }
  // The bound holds for the assembled message, not for each frame: 8 + 4 = 12 bytes exceed 10,
  // although either fragment alone would fit.
  FrameReader small(10);
  small.feed(server_frame(0x01, "12345678") + server_frame(0x80, "90ab"));
  Message m;
  EXPECT_EQ(small.next(m), FrameReader::Step::Broken);
  EXPECT_TRUE(small.too_large());
}

TEST(SttWebSocket, ReaderRefusesAnOversizeMessageByItsHeader) {
  // A 64-bit length far past the bound: refused before a byte of it is buffered.
  std::string header("\x81\x7f", 2);
  // Appends 2^40 as eight bytes, highest first. The 0x7F before it is the length marker 127
  // without a mask bit, which announces this field.
  for (int shift = 56; shift >= 0; shift -= 8)
    header.push_back(static_cast<char>((std::uint64_t{1} << 40) >> shift));
  FrameReader reader(kMaxReplyBytes);
  reader.feed(header);
  Message m;
  EXPECT_EQ(reader.next(m), FrameReader::Step::Broken);
  EXPECT_TRUE(reader.too_large());
  FrameReader bad;
  bad.feed(server_frame(0xC1, "x"));
  EXPECT_EQ(bad.next(m), FrameReader::Step::Broken);
  EXPECT_FALSE(bad.too_large()) << "a protocol fault is no size refusal";
}

// ---- replies ----

TEST(SttReplies, FinalTokensMakeTheTranscript) {
  // A field of the wrong type is passed over and does not fail the reply: "yes" does not finish,
  // an is_final of 1 is not true, and 401.5 or "x" is no error code. A whole-number code wins over
  // the tokens beside it, so the row with 500 adds no text. The "<end>" and "<fin>" tokens stay
  // out of the transcript.
  const struct {
    std::vector<std::string> replies;
    std::string text;
    bool done;
    ReplyVerdict last;
  } cases[] = {
      {{R"({"tokens":[{"text":"При","is_final":true},{"text":"вет","is_final":true},{"text":" мир","is_final":false}]})",
        R"({"tokens":[{"text":" мир","is_final":true}]})"},
       "Привет мир",
       false,
       ReplyVerdict::ReadOn},
      {{R"({"tokens":[{"text":"a","is_final":true},{"text":"<end>","is_final":true},{"text":"<fin>","is_final":true}]})"},
       "a",
       true,
       ReplyVerdict::Done},
      {{R"({"tokens":[],"finished":true})"}, "", true, ReplyVerdict::Done},
      {{R"({"finished":"yes"})"}, "", false, ReplyVerdict::ReadOn},
      {{R"({"tokens":[{"text":"a","is_final":1},{"text":5,"is_final":true},"b",{"is_final":true}]})"},
       "",
       false,
       ReplyVerdict::ReadOn},
      {{R"({"tokens":{"text":"a","is_final":true}})"}, "", false, ReplyVerdict::ReadOn},
      {{R"({"tokens":[{"text":"a","is_final":true}]})",
        R"({"error_code":402,"error_message":"x"})"},
       "a",
       false,
       ReplyVerdict::Refused},
      {{R"({"error_code":401})"}, "", false, ReplyVerdict::Refused},
      {{R"({"error_code":403})"}, "", false, ReplyVerdict::Refused},
      {{R"({"error_code":429})"}, "", false, ReplyVerdict::Refused},
      {{R"({"error_code":500,"tokens":[{"text":"x","is_final":true}]})"},
       "",
       false,
       ReplyVerdict::Failed},
      {{R"({"error_code":400})"}, "", false, ReplyVerdict::Failed},
      {{R"({"error_code":"x","tokens":[{"text":"y","is_final":true}]})"},
       "y",
       false,
       ReplyVerdict::ReadOn},
      {{R"({"error_code":401.5})"}, "", false, ReplyVerdict::ReadOn},
      {{R"({"error_code":null,"finished":true})"}, "", true, ReplyVerdict::Done},
      {{"not json"}, "", false, ReplyVerdict::Failed},
      {{"[1,2]"}, "", false, ReplyVerdict::ReadOn},
  };
  for (const auto& c : cases) {
    Transcript t;
    ReplyVerdict last = ReplyVerdict::ReadOn;
    // All replies of a row go into one transcript, and only the verdict on the last one is kept.
    // In the first row " мир" arrives twice but is added once, when it is final.
    for (const auto& r : c.replies) last = apply_reply(r, t);
    EXPECT_EQ(t.text, c.text) << c.replies.back();
    EXPECT_EQ(t.done, c.done) << c.replies.back();
    EXPECT_EQ(last, c.last) << c.replies.back();
  }
}

TEST(SttReplies, TheTranscriptIsBounded) {
  // Two halves reach the bound exactly only while kMaxTranscriptBytes is even; the size check
  // below depends on that.
  const std::string half(kMaxTranscriptBytes / 2, 'a');
  const auto final_token = [](const std::string& text) {
    return json{{"tokens", json::array({{{"text", text}, {"is_final", true}}})}}.dump();
  };
  Transcript t;
  EXPECT_EQ(apply_reply(final_token(half), t), ReplyVerdict::ReadOn);
  EXPECT_EQ(apply_reply(final_token(half), t), ReplyVerdict::ReadOn);
  EXPECT_EQ(t.text.size(), kMaxTranscriptBytes);  // exactly at the bound still fits
  // One byte too many fails the reply and leaves the text as it was.
  EXPECT_EQ(apply_reply(final_token("b"), t), ReplyVerdict::Failed);
  EXPECT_EQ(t.text.size(), kMaxTranscriptBytes);
  // A reply over the message bound is no reply.
  Transcript u;
  // The token text alone fills the reply bound, so the JSON around it takes the reply over.
  EXPECT_EQ(apply_reply(final_token(std::string(kMaxReplyBytes, 'c')), u), ReplyVerdict::Failed);
  EXPECT_EQ(u.text, "");
}

TEST(SttReplies, ConnectErrorWords) {
  // The same three statuses count as Refused in the upgrade answers above, and the two have to
  // agree.
  EXPECT_STREQ(connect_error_word(401), "refused");
  EXPECT_STREQ(connect_error_word(402), "refused");
  EXPECT_STREQ(connect_error_word(403), "refused");
  EXPECT_STREQ(connect_error_word(404), "failed");
  EXPECT_STREQ(connect_error_word(500), "failed");
  // Without a status there is no answer to judge, so the word is neither "refused" nor "failed".
  EXPECT_STREQ(connect_error_word(std::nullopt), "offline");
}

}  // namespace
}  // namespace quillet::stt
