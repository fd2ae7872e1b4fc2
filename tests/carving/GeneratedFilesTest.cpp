// Real files of the header-checked and walked types, made at test time, placed at a sector boundary with
// other data behind them: the carved length is the file's own length, byte for byte, at 512- and 4096-byte
// sectors.
#include "CarvingFixture.h"
#include "GeneratedSamples.h"
#include "Skips.h"

#include "checkers/Checkers.h"

#include "TempDir.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using carving::CarvingState;
using carvingtest::Append;
using carvingtest::CarvingImage;
using carvingtest::Generated;
using carvingtest::SampleMaker;

// One generated file type: `make` produces the bytes, or a reason why it can't, and `carve` runs
// the matching checker through a common signature. `make` gets the sector size because some
// samples place a structure relative to a sector boundary.
struct Sample {
    // Becomes part of the test name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::function<Generated(SampleMaker&, uint32_t bytesPerSector)> make;
    std::function<uint32_t(CarvingState&, _ULARGE_INTEGER, uint64_t fileSize)> carve;
};

// The checker of a type that is called with the start sector.
template <uint32_t (*Check)(CarvingState&, _ULARGE_INTEGER)>
uint32_t Sector(CarvingState& st, _ULARGE_INTEGER start, uint64_t) {
    // The file size is dropped: these checkers have to find the length from the image alone.
    return Check(st, start);
}

uint32_t Gif(CarvingState& st, _ULARGE_INTEGER, uint64_t fileSize) {
    // The room before the next header: the file's sectors and four more.
    uint32_t room = uint32_t((fileSize / st.NmBytesPerSec + 5) * st.NmBytesPerSec);
    return carving::check_GIF(st, room);
}

uint32_t Exe(CarvingState& st, _ULARGE_INTEGER, uint64_t) {
    // Gets no start sector, so the position can reach the checker only through the state that the
    // test fills in beforehand.
    return carving::check_EXE(st);
}

Generated Convert(SampleMaker& m, std::vector<std::string> args, const char* out) {
    args.insert(args.begin(), "convert");
    // ImageMagick takes its last argument as the output file, so the path is added after the
    // caller's options.
    args.push_back(m.Path(out));
    return m.Run(args, out);
}

Generated Zip(SampleMaker& m, size_t contentBytes, const char* out) {
    m.Write("member.txt", carvingtest::OtherData(contentBytes));
    // -0 stores the member without compression, so the archive grows byte for byte with
    // contentBytes: 60 stays below one sector at both sizes and 9000 exceeds both. -X leaves out
    // extra file attributes.
    return m.Run({"zip", "-q", "-0", "-X", m.Path(out), m.Path("member.txt")}, out);
}

// A stored ZIP written by python's zipfile; `comment` goes into the end record. With `straddle`, the
// member's size is chosen so that the end record begins 10 bytes before the end of the start sector.
Generated PythonZip(SampleMaker& m, uint32_t B, const std::string& comment, bool straddle, size_t size) {
    // The comment is pasted into a Python literal between single quotes, so it must not contain a
    // quote or a backslash. The fixed date in ZipInfo keeps the archive the same from run to run.
    std::string script = "import io, zipfile\n"
                         "def make(n):\n"
                         "    buf = io.BytesIO()\n"
                         "    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_STORED) as z:\n"
                         "        z.comment = b'" +
                         comment +
                         "'\n"
                         "        z.writestr(zipfile.ZipInfo('a.txt', (2020, 1, 1, 0, 0, 0)), b'x' * n)\n"
                         "    return buf.getvalue()\n"
                         "B = " +
                         std::to_string(B) + "\nn = " + std::to_string(size) +
                         "\n"
                         "d = make(n)\n";
    // The end record is 22 bytes plus the comment. For B = 512 and n = 100 it starts at 186, so n
    // grows by 502 - 186 = 316 and the record moves to 502, which is B - 10. This works because a
    // stored member shifts the record by exactly the bytes added. The script's own assert stops it
    // if the record lands elsewhere.
    if (straddle) {
        std::string c = std::to_string(comment.size());
        script += "record = len(d) - 22 - " + c +
                  "\n"
                  "n += ((B - 10) - record) % B\n"
                  "d = make(n)\n"
                  "assert len(d) - 22 - " +
                  c + " == B - 10\n";
    }
    script += "open('py.zip', 'wb').write(d)\n";
    return m.Python(script, "py.zip");
}

// Ghostscript's one-page PDF; `extra` options such as -dFastWebView=true.
Generated Ghostscript(SampleMaker& m, std::vector<std::string> extra, const char* out) {
    std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
    // Extra options have to come before -c, since what follows -c is read as PostScript.
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", m.Path(out), "-c",
                             "/Helvetica findfont 24 scalefont setfont 72 720 moveto (Carved page) show "
                             "72 680 moveto (second line) show showpage"});
    return m.Run(args, out);
}

// Ghostscript's PDF with one incremental update appended: a new Info object, its xref section and a
// trailer that points back to the first one.
Generated UpdatedPdf(SampleMaker& m) {
    // Appends the update by hand, so every offset written below must be exact: the old bytes stay
    // untouched and new positions count from the old end of the file.
    Generated g = Ghostscript(m, {}, "base.pdf");
    if (!g.Ok()) return g;
    std::string pdf(g.bytes.begin(), g.bytes.end());
    // Searches from the back, because the last startxref and the last /Root belong to the trailer
    // that is in force.
    size_t sx = pdf.rfind("startxref");
    size_t root = pdf.rfind("/Root ");
    if (sx == std::string::npos || root == std::string::npos) {
        ADD_FAILURE() << "no classic trailer in Ghostscript's output";
        g.skipReason = "unexpected PDF layout";
        return g;
    }
    // Skips the nine letters of "startxref"; stoull passes over the line break and stops behind
    // the digits.
    uint64_t prev = std::stoull(pdf.substr(sx + 9));
    // Cuts out the reference together with its R: "/Root 1 0 R" gives "1 0 R".
    std::string rootRef = pdf.substr(root + 6, pdf.find(" R", root + 6) + 2 - (root + 6));
    char entry[32];
    // A classic xref entry is exactly 20 bytes, which is why a space stands before the line feed.
    // The offset is the old file size, where object 99 begins.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    std::string update = "99 0 obj\n<< /Title (Carved and updated) >>\nendobj\n";
    // Taken before the xref text is appended, so it is the offset of the word "xref" itself.
    size_t xref = pdf.size() + update.size();
    // Object 99 is meant to be a number Ghostscript's small file does not use; /Size is the
    // highest number plus one, hence 100. /Prev leads to the old table, through which the
    // remaining objects are still found.
    update += "xref\n0 1\n0000000000 65535 f \n99 1\n" + std::string(entry) + "trailer\n<< /Size 100 /Root " +
              rootRef + " /Info 99 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
              std::to_string(xref) + "\n%%EOF\n";
    Append(g.bytes, update);
    m.Write("updated.pdf", g.bytes);
    // An extra check of the handmade update, left out where qpdf is not installed; the sample
    // itself does not depend on it.
    if (!testsupport::FindTool("qpdf").empty()) {
        auto check = testsupport::RunTool({"qpdf", "--check", m.Path("updated.pdf")},
                                          testsupport::EnvironmentWith({}));
        EXPECT_EQ(0, check.exitCode) << check.out << check.err;
    }
    return g;
}

// A mono 22,050 Hz tone (lame writes MPEG 2 layer III frames for it), or a stereo 44,100 Hz one (MPEG 1).
Generated ToneWav(SampleMaker& m, bool stereo44k) {
    // The sample count is 44100 * channels, so the mono tone lasts two seconds at 22050 Hz and the
    // stereo one a second at 44100 Hz.
    const std::string channels = stereo44k ? "2" : "1", rate = stereo44k ? "44100" : "22050";
    std::string script = "import math, struct, wave\n"
                         "w = wave.open('tone.wav', 'wb')\n";
    script += "w.setnchannels(" + channels + "); w.setsampwidth(2); w.setframerate(" + rate + ")\n";
    script +=
        "w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(i / 9.0))) for i in range(44100 * " +
        channels + ")))\n";
    script += "w.close()\n";
    return m.Python(script, "tone.wav");
}

Generated LameMp3(SampleMaker& m, bool stereo44k, std::vector<std::string> options) {
    Generated wav = ToneWav(m, stereo44k);
    if (!wav.Ok()) return wav;
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    // The input and output paths follow the options, in the order lame expects.
    argv.insert(argv.end(), {m.Path("tone.wav"), m.Path("tone.mp3")});
    return m.Run(argv, "tone.mp3");
}

// An MP3 without tags whose first frame header is one the MP3 header test knows: MPEG 1 layer III,
// 128 kbit/s, 44,100 Hz, joint stereo with the copyright bit (FF FB 90 6C 00).
Generated UntaggedMp3(SampleMaker& m) {
    Generated g = LameMp3(m, true, {"-c"});
    if (g.Ok()) {
        // Guards the sample and not the carver: if another encoder build wrote a different first
        // header, the failure would show here and not as a puzzling wrong length.
        EXPECT_EQ(carvingtest::Hex("FF FB 90 6C 00"),
                  std::vector<uint8_t>(g.bytes.begin(), g.bytes.begin() + 5));
    }
    return g;
}

// A synchsafe 28-bit value, as ID3v2 stores sizes.
std::vector<uint8_t> Synchsafe(uint32_t v) {
    // Seven bits go into each byte, so no byte of a size has its top bit set and can pass for the
    // FF of an MPEG sync. 5001 = 39 * 128 + 9 becomes 00 00 27 09.
    return {uint8_t(v >> 21 & 0x7F), uint8_t(v >> 14 & 0x7F), uint8_t(v >> 7 & 0x7F), uint8_t(v & 0x7F)};
}

// An untagged MP3 behind an ID3v2.4 tag with a footer: header, one long title frame, footer. The title is
// long enough that the audio begins in a later sector whatever the sector size.
Generated Mp3BehindTagWithFooter(SampleMaker& m) {
    Generated g = UntaggedMp3(m);
    if (!g.Ok()) return g;
    // The first byte of a text frame names its encoding, so it counts towards the frame size: 5000
    // letters make 5001.
    std::vector<uint8_t> title = {3}; // UTF-8
    Append(title, std::string(5000, 't'));
    std::vector<uint8_t> frames = carvingtest::Bytes("TIT2");
    Append(frames, Synchsafe(uint32_t(title.size())));
    // The two flag bytes that end the ten-byte frame header.
    Append(frames, carvingtest::Hex("00 00"));
    Append(frames, title);
    std::vector<uint8_t> tag = carvingtest::Hex("49 44 33 04 00 10"); // "ID3", version 4.0, footer flag
    // The tag size covers the frames only, here 10 + 5001 = 5011, and neither the ten-byte header
    // nor the footer. The audio therefore begins at 10 + 5011 + 10 = 5031, in the tenth sector at
    // 512 bytes and the second at 4096.
    Append(tag, Synchsafe(uint32_t(frames.size())));
    Append(tag, frames);
    Append(tag, carvingtest::Hex("33 44 49 04 00 10")); // "3DI": the footer repeats the header
    Append(tag, Synchsafe(uint32_t(frames.size())));
    Append(tag, g.bytes);
    g.bytes = tag;
    return g;
}

// Text that compresses to a few sectors and more: words drawn by a fixed generator.
std::vector<uint8_t> Words(size_t bytes, uint32_t seed) {
    static const char* const kWords[] = {"carved ", "sector ",  "volume ", "cluster ", "deleted ",
                                         "folder ", "recover ", "image ",  "member ",  "stream\n"};
    std::vector<uint8_t> out;
    while (out.size() < bytes) {
        // A linear congruential step with 32-bit wraparound; the same seed gives the same text on
        // each run.
        seed = seed * 1103515245u + 12345u;
        // Uses the upper bits, because the low bits of such a generator repeat after a few steps.
        Append(out, std::string_view(kWords[(seed >> 16) % 10]));
    }
    // The last word usually overshoots, so the text is cut to the exact size.
    out.resize(bytes);
    return out;
}

// The shell runs `script` with the sample folder as $0.
Generated Shell(SampleMaker& m, const std::string& script, const char* out) {
    // The first argument behind the script becomes $0, and quoting it keeps a folder name with
    // spaces in one piece. The && stops the script from running in the wrong folder if cd fails.
    return m.Run({"sh", "-c", "cd \"$0\" && " + script, m.Path("")}, out);
}

// gzip output whose fourth byte (the flags) is `flags`: 0 for the "GZ" row, 08 (a file name) for "GZIP".
Generated Gzipped(SampleMaker& m, const std::string& script, const char* out, uint8_t flags) {
    // Writes the three inputs whichever script runs, so a script may pick any of them.
    m.Write("a.txt", Words(150000, 1));
    m.Write("b.txt", Words(40000, 2));
    m.Write("short.txt", carvingtest::Bytes("a short note\n"));
    Generated g = Shell(m, script, out);
    if (g.Ok()) {
        // Confirms that the sample has the header variant its checker is meant for; at() throws on
        // output of fewer than four bytes.
        EXPECT_EQ(flags, g.bytes.at(3)) << out;
    }
    return g;
}

Generated MingwExe(SampleMaker& m) {
    m.Write("hello.c", carvingtest::Bytes("int main(void) { return 42; }\n"));
    // -s strips the symbol table from the program.
    return m.Run({"x86_64-w64-mingw32-gcc", "-s", "-o", m.Path("hello.exe"), m.Path("hello.c")}, "hello.exe");
}

Generated Text(std::string text) {
    // The empty reason marks the sample as made: these need no tool and are never skipped.
    return Generated{std::vector<uint8_t>(text.begin(), text.end()), ""};
}

std::string Filler(size_t bytes) {
    std::string s;
    // Adds whole lines, so the result is at least `bytes` long and may be up to a line longer. The
    // line holds neither of the closing tags that the XMP and HTML samples end with.
    while (s.size() < bytes)
        s += "  <rdf:li>recovered line of text</rdf:li>\n";
    return s;
}

// A local static, built on first use, so the table is ready when the suite is instantiated during
// start-up. The makers only run inside a test. The first two entries are also used by index in
// SizesOnBothSidesOf51200 and must keep their places.
const std::vector<Sample>& Samples() {
    using namespace carving;
    static const std::vector<Sample> samples = {
        {"JpegBelow51200",
         [](SampleMaker& m, uint32_t) {
             // The fixed seed makes the plasma picture repeatable, which keeps the file on the
             // same side of 51200 bytes.
             return Convert(m, {"-seed", "3", "-size", "200x150", "plasma:fractal", "-quality", "92"},
                            "s.jpg");
         },
         Sector<Check_Jpg>},
        {"JpegAbove51200",
         [](SampleMaker& m, uint32_t) {
             return Convert(m, {"-seed", "3", "-size", "520x390", "plasma:fractal", "-quality", "90"},
                            "l.jpg");
         },
         Sector<Check_Jpg>},
        {"JpegFromPil",
         [](SampleMaker& m, uint32_t) {
             return m.Python("from PIL import Image\n"
                             "im = Image.radial_gradient('L').resize((300, 200)).convert('RGB')\n"
                             "ex = Image.Exif(); ex[0x010F] = 'Quenlo'\n"
                             "im.save('pil.jpg', quality=90, exif=ex)\n",
                             "pil.jpg", true);
         },
         Sector<Check_Jpg>},
        {"JpegExifFirst",
         [](SampleMaker& m, uint32_t) {
             // An Exif JPEG without its JFIF segment: APP1 (E1) right behind the start of image.
             Generated g = m.Python("from PIL import Image\n"
                                    "im = Image.linear_gradient('L').resize((320, 240)).convert('RGB')\n"
                                    "ex = Image.Exif(); ex[0x0110] = 'Carver'\n"
                                    "im.save('e1.jpg', quality=85, exif=ex)\n",
                                    "e1.jpg", true);
             if (g.Ok() && g.bytes[3] == 0xE0) {
                 // The big-endian length at offset 4 counts itself but not the marker, so the
                 // segment ends at 4 + length. With a length of 16 that is 20, and bytes 2 to 19
                 // go.
                 size_t app0 = 4 + (size_t(g.bytes[4]) << 8 | g.bytes[5]);
                 g.bytes.erase(g.bytes.begin() + 2, g.bytes.begin() + std::ptrdiff_t(app0));
             }
             if (g.Ok()) {
                 // Makes sure that APP1 really follows the start of image, whichever way the
                 // encoder wrote the file.
                 EXPECT_EQ(0xE1, g.bytes[3]);
             }
             return g;
         },
         Sector<Check_Jpg>},
        {"JpegWithExifThumbnail",
         [](SampleMaker& m, uint32_t) {
             Generated thumb =
                 Convert(m, {"-size", "96x72", "gradient:yellow-navy", "-quality", "80"}, "t.jpg");
             if (!thumb.Ok()) return thumb;
             Generated main = Convert(m, {"-seed", "5", "-size", "360x270", "plasma:fractal"}, "m.jpg");
             if (!main.Ok()) return main;
             // The thumbnail is a whole JPEG with its own end marker inside APP1, so a carver that
             // stops at the first end marker returns too little.
             main.bytes = carvingtest::WithExifThumbnail(main.bytes, thumb.bytes);
             return main;
         },
         Sector<Check_Jpg>},
        {"Png",
         [](SampleMaker& m, uint32_t) {
             return Convert(m, {"-seed", "4", "-size", "90x70", "plasma:fractal"}, "p.png");
         },
         Sector<Check_Png>},
        {"GifWithGlobalTable",
         [](SampleMaker& m, uint32_t) {
             return Convert(m, {"-seed", "3", "-size", "120x90", "plasma:fractal"}, "g.gif");
         },
         Gif},
        {"GifAnimatedWithExtensions",
         [](SampleMaker& m, uint32_t) {
             // Several frames with a delay bring extension blocks and repeated images, which have
             // to be walked before the trailer.
             return Convert(m, {"-delay", "10", "-size", "40x30", "xc:red", "xc:blue", "gradient:red-blue"},
                            "a.gif");
         },
         Gif},
        {"ZipBelowOneSector", [](SampleMaker& m, uint32_t) { return Zip(m, 60, "small.zip"); },
         Sector<Check_Zip>},
        {"ZipAboveOneSector", [](SampleMaker& m, uint32_t) { return Zip(m, 9000, "large.zip"); },
         Sector<Check_Zip>},
        {"ZipWithComment",
         [](SampleMaker& m, uint32_t B) { return PythonZip(m, B, "carved archive", false, 700); },
         Sector<Check_Zip>},
        {"ZipRecordStraddlingTheStartSector",
         [](SampleMaker& m, uint32_t B) { return PythonZip(m, B, "", true, 100); }, Sector<Check_Zip>},
        {"ZipCommentStraddlingTheStartSector",
         [](SampleMaker& m, uint32_t B) {
             // With the record at B - 10, its 22 bytes end at B + 12, so the comment length and
             // the comment lie in the second sector.
             return PythonZip(m, B, "a comment over the sector end", true, 100);
         },
         Sector<Check_Zip>},
        {"PdfPlain", [](SampleMaker& m, uint32_t) { return Ghostscript(m, {}, "plain.pdf"); },
         Sector<check_Pdfs>},
        {"PdfLinearizedByGhostscript",
         [](SampleMaker& m, uint32_t) { return Ghostscript(m, {"-dFastWebView=true"}, "fast.pdf"); },
         Sector<check_Pdfs>},
        {"PdfLinearizedByQpdf",
         [](SampleMaker& m, uint32_t) {
             Generated g = Ghostscript(m, {}, "in.pdf");
             if (!g.Ok()) return g;
             // A linearized PDF has a first end-of-file mark near its front, so the carved length
             // must reach past that one to the last.
             return m.Run({"qpdf", "--linearize", m.Path("in.pdf"), m.Path("lin.pdf")}, "lin.pdf");
         },
         Sector<check_Pdfs>},
        {"PdfWithIncrementalUpdate", [](SampleMaker& m, uint32_t) { return UpdatedPdf(m); },
         Sector<check_Pdfs>},
        {"Mp3WithId3Tags",
         [](SampleMaker& m, uint32_t) {
             // Puts an ID3v2 tag in front and keeps the ID3v1 tag, whose 128 bytes behind the
             // audio count towards the file length.
             return LameMp3(m, false, {"--add-id3v2", "--tt", "x"});
         },
         Sector<Check_MP3ID3>},
        {"Mp3WithId3v2Only",
         [](SampleMaker& m, uint32_t) {
             // Without an ID3v1 tag the file ends with its last audio frame.
             return LameMp3(m, false, {"--id3v2-only", "--tt", "x"});
         },
         Sector<Check_MP3ID3>},
        {"Mp3WithId3v2AndId3v1Stereo",
         [](SampleMaker& m, uint32_t) {
             return LameMp3(m, true, {"--add-id3v2", "--tt", "x", "--ta", "y"});
         },
         Sector<Check_MP3ID3>},
        {"Mp3WithoutTags", [](SampleMaker& m, uint32_t) { return UntaggedMp3(m); }, Sector<Check_MP3ID3>},
        {"Mp3BehindAnId3v2TagWithFooter", [](SampleMaker& m, uint32_t) { return Mp3BehindTagWithFooter(m); },
         Sector<Check_MP3ID3>},
        {"GzipNineWithName",
         [](SampleMaker& m, uint32_t) { return Gzipped(m, "gzip -9 -k a.txt", "a.txt.gz", 0x08); },
         Sector<Check_Gzip>},
        {"GzipInsideOneSector",
         [](SampleMaker& m, uint32_t) { return Gzipped(m, "gzip -9 -k short.txt", "short.txt.gz", 0x08); },
         Sector<Check_Gzip>},
        {"TarGz",
         [](SampleMaker& m, uint32_t) { return Gzipped(m, "tar czf t.tgz a.txt b.txt", "t.tgz", 0); },
         Sector<Check_Gz>},
        {"GzipTwoMembers",
         [](SampleMaker& m, uint32_t) {
             // Two gzip streams written one behind the other form one valid file, so the length
             // must include the second. -n leaves the file name out, which gives flags 0.
             return Gzipped(m, "gzip -n -c a.txt > two.gz && gzip -n -9 -c b.txt >> two.gz", "two.gz", 0);
         },
         Sector<Check_Gz>},
        {"GzipTwoNamedMembers",
         [](SampleMaker& m, uint32_t) {
             // Without -n each member stores its name, hence flags 08.
             return Gzipped(m, "gzip -c b.txt > named.gz && gzip -c short.txt >> named.gz", "named.gz", 0x08);
         },
         Sector<Check_Gzip>},
        {"ExeFromMingw", [](SampleMaker& m, uint32_t) { return MingwExe(m); }, Exe},
        {"Rar4",
         [](SampleMaker&, uint32_t) {
             return Generated{carvingtest::CraftRar4("notes.txt", carvingtest::OtherData(3000)), ""};
         },
         Sector<Check_Rar>},
        {"XmpInsideTheStartSector",
         [](SampleMaker&, uint32_t) {
             // About 70 bytes, so the closing tag lies in the first sector at both sizes. The line
             // feed behind it counts towards the expected length.
             return Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF/>\n</x:xmpmeta>\n");
         },
         Sector<Check_Xmp>},
        {"XmpAfterTheStartSector",
         [](SampleMaker&, uint32_t B) {
             // At least 3 * B bytes of filler push the closing tag beyond the start sector at
             // either size.
             return Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n" + Filler(3 * B) + "</x:xmpmeta>\n");
         },
         Sector<Check_Xmp>},
        {"HtmlPage",
         [](SampleMaker&, uint32_t B) {
             // Ends directly with the closing tag, without a line feed, so the expected length
             // stops at its last character.
             return Text("<!DOCTYPE html>\n<html><body>\n" + Filler(2 * B) + "</body></html>");
         },
         Sector<Check_Html>},
    };
    return samples;
}

// The parameters are an index into Samples() and the sector size; an index keeps the sample's
// functions out of the parameter itself.
class GeneratedFilesTest : public ::testing::TestWithParam<std::tuple<size_t, uint32_t>> {};

// Not sector 0, so a checker that took positions from the start of the medium would return a wrong
// length.
constexpr uint64_t kS = 7;

TEST_P(GeneratedFilesTest, CarvedLengthIsTheFileLength) {
    const Sample& sample = Samples()[std::get<0>(GetParam())];
    uint32_t B = std::get<1>(GetParam());
    SampleMaker maker;
    Generated file = sample.make(maker, B);
    // A tool that is missing is reported with its reason and not taken for a carving error.
    if (!file.Ok()) QUENLO_SKIP_FOR_MISSING() << file.skipReason;
    ASSERT_FALSE(file.bytes.empty());

    CarvingImage image(B, carvingtest::SectorsFor(B, kS, file.bytes.size(), 64));
    // The data placed behind the file is what makes the comparison strict: a checker that reads on
    // past the real end gets a longer length.
    carvingtest::PlaceFollowed(image, kS, file.bytes, 8 * B);
    CarvingState& st = image.State();
    st.ByteRead = B; // what the finalisation sets up before these checkers
    st.PresentSectorNo = kS;
    uint64_t size = file.bytes.size();
    EXPECT_EQ(size, sample.carve(st, MakeULarge(kS), size)) << "file of " << size << " bytes";
}

// The range follows the table, so a new sample runs at both sector sizes without a change here.
INSTANTIATE_TEST_SUITE_P(Samples, GeneratedFilesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Samples().size()),
                                            ::testing::Values(512u, 4096u)),
                         [](const auto& info) {
                             return std::string(Samples()[std::get<0>(info.param)].name) + "_B" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(GeneratedFiles, SizesOnBothSidesOf51200) {
    SampleMaker maker;
    // Relies on the order of the table: entry 0 is the 200x150 picture and entry 1 the 520x390
    // one.
    const auto& samples = Samples();
    Generated small = samples[0].make(maker, 512);
    Generated large = samples[1].make(maker, 512);
    if (!small.Ok() || !large.Ok()) QUENLO_SKIP_FOR_MISSING() << small.skipReason << large.skipReason;
    // Keeps the two JPEG samples on either side of the limit; if an encoder change moved one
    // across, the carving tests would still pass but cover only one side.
    EXPECT_LT(small.bytes.size(), 51200u);
    EXPECT_GT(large.bytes.size(), 51200u);
}

// Two camera files that are JFIF JPEGs with preview images (and their end markers) inside an APP1.
TEST(GeneratedFiles, JfifCameraSamplesWithInnerEndMarkers) {
    for (const char* name : {"raw/nikon-d-1.nef", "raw/nikon-d-2.nef"}) {
        SCOPED_TRACE(name);
        std::string path = carvingtest::SamplePath(name);
        if (path.empty()) QUENLO_SKIP_FOR_MISSING() << "the shared samples folder has no " << name;
        std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
        CarvingImage image(512, carvingtest::SectorsFor(512, kS, file.size(), 64));
        carvingtest::PlaceFollowed(image, kS, file);
        // The whole file must come back although previews inside it carry end markers of their
        // own.
        EXPECT_EQ(file.size(), carving::Check_Jpg(image.State(), MakeULarge(kS)));
    }
}

// Checks the fixture's own thumbnail writer with an independent reader, since the thumbnail sample
// proves something only if its APP1 is well formed.
TEST(GeneratedFiles, FixtureThumbnailIsARealExifThumbnail) {
    SampleMaker maker;
    Generated thumb = Convert(maker, {"-size", "96x72", "gradient:yellow-navy", "-quality", "80"}, "t.jpg");
    Generated main = Convert(maker, {"-size", "200x100", "gradient:red-blue"}, "m.jpg");
    if (!thumb.Ok() || !main.Ok()) QUENLO_SKIP_FOR_MISSING() << thumb.skipReason << main.skipReason;
    if (testsupport::FindTool("exiftool").empty())
        QUENLO_SKIP_FOR_MISSING() << "exiftool (libimage-exiftool-perl) is missing";
    maker.Write("x.jpg", carvingtest::WithExifThumbnail(main.bytes, thumb.bytes));
    // -b makes exiftool write the raw thumbnail bytes, so the output can be compared directly.
    auto out = testsupport::RunTool({"exiftool", "-b", "-ThumbnailImage", maker.Path("x.jpg")},
                                    testsupport::EnvironmentWith({}));
    ASSERT_EQ(0, out.exitCode) << out.err;
    EXPECT_EQ(std::string(thumb.bytes.begin(), thumb.bytes.end()), out.out);
}

TEST(GeneratedFiles, CraftedRarEndBlockCarriesItsOwnCrc) {
    // The fixed end block is a valid RAR 4 block: the low 16 bits of the CRC-32 of its last five bytes.
    std::vector<uint8_t> block = carvingtest::Hex("7B 00 40 07 00");
    // RAR 4 headers store only the lower half of the CRC-32, so the upper half is masked off.
    EXPECT_EQ(0x3DC4u, carvingtest::Crc32(block) & 0xFFFF);
}

} // namespace
