// Generation of the deep-scan samples.
#include "DeepScanSamples.h"

#include "ToolRunner.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace deepsamples {

namespace {

using testsupport::TempDir;

// Runs a tool in `dir`; false when the tool is missing or fails.
bool Run(const TempDir& dir, std::vector<std::string> argv, std::vector<std::string>& missing) {
    // A tool that is not installed is named once in `missing`, although `convert` alone may be
    // asked for several times. A tool that is present but fails leaves no entry there; the caller
    // sees that only from the false result.
    if (testsupport::FindTool(argv[0]).empty()) {
        if (std::find(missing.begin(), missing.end(), argv[0]) == missing.end()) missing.push_back(argv[0]);
        return false;
    }
    // The script text holds just the folder; the tool and its arguments follow as separate words.
    // The last "sh" becomes $0, so argv[0] is $1 and "$@" passes everything on unsplit, even the
    // empty comment argument given to sox. The folder stands in single quotes, so its path must
    // contain no single quote.
    std::vector<std::string> shell = {"sh", "-c", "cd '" + dir.Path() + "' && exec \"$@\"", "sh"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    // The fixed SOURCE_DATE_EPOCH gives tools that honour it the same time stamp on every run.
    testsupport::ToolResult r =
        testsupport::RunTool(shell, testsupport::EnvironmentWith({"SOURCE_DATE_EPOCH=1600000000"}));
    return r.exitCode == 0;
}

// A small PDF with its cross-reference table; the catalog does not sit at byte 35 (that would be "AI").
std::vector<uint8_t> MakePdf() {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // The offset is noted before the text is appended, so it points at the object's number. The
    // size after the push is that number: the header above is 15 bytes long, so the first call
    // records offset 15 and writes "1 0 obj". The references in the bodies, such as "2 0 R",
    // therefore depend on the order of these calls.
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string text = "BT /F1 18 Tf 40 100 Td (Carved by signature) Tj ET";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    // /Length counts the drawing text alone; the line breaks around it belong to the stream
    // keywords.
    object("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Taken before the table is appended, because startxref has to give the position of the word
    // "xref".
    const size_t xref = pdf.size();
    // Entry 0 is the head of the free list and comes on top of the real objects, so five objects
    // give "0 6".
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, "n",
        // a space and the newline. Readers find an entry by multiplying, so the space before the
        // newline has to stay.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

std::vector<uint8_t> MakeHtml() {
    std::string html = "<!DOCTYPE html>\n<html><head><title>carved</title></head><body>\n";
    // Forty paragraphs bring the page to a little over 2200 bytes, so it spans five sectors of 512
    // bytes and its end lies well away from the sector with the signature.
    for (int i = 0; i < 40; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " of a page found by its signature.</p>\n";
    html += "</body></html>\n";
    return std::vector<uint8_t>(html.begin(), html.end());
}

} // namespace

const char* FidelityName(Fidelity f) {
    switch (f) {
    case Fidelity::kExact:
        return "exact";
    case Fidelity::kApproximate:
        return "approximate";
    }
    // Reached only by a value that is none of the enumerators, for example one made by a cast.
    return "?";
}

// Later steps read files that earlier ones left in `dir`, so the order matters. The seed goes into
// the plasma picture, the pitch of the tone (seed 7 gives 307 Hz) and the text printed by the
// small program; the samples made from that picture and tone change with it.
SampleSet MakeSamples(const TempDir& dir, unsigned seed) {
    SampleSet set;
    std::vector<std::string>& missing = set.missing;
    const std::string s = std::to_string(seed);
    // The argument `made` is evaluated before the body runs, so the tool has finished by the time
    // its file is read. When it is false the file is not opened and the set simply lacks that
    // sample.
    auto add = [&](const std::string& name, const std::string& type, Fidelity f, bool made) {
        if (made) set.samples.push_back({name, type, f, testsupport::ReadFileBytes(dir.Join(name))});
    };

    // The result is kept because the JPEG and the GIF are converted from p.png; without it the &&
    // skips their commands.
    const bool png = Run(dir, {"convert", "-seed", s, "-size", "120x80", "plasma:fractal", "p.png"}, missing);
    add("p.png", "PNG", Fidelity::kExact, png);
    add("p.jpg", "JPEG", Fidelity::kExact,
        png && Run(dir, {"convert", "p.png", "-quality", "85", "p.jpg"}, missing));
    add("p.bmp", "BMP", Fidelity::kExact,
        Run(dir, {"convert", "-size", "40x30", "gradient:red-blue", "BMP3:p.bmp"}, missing));
    add("p.gif", "GIF", Fidelity::kExact, png && Run(dir, {"convert", "p.png", "p.gif"}, missing));

    // 0.7 seconds at 8000 samples of 16 bits in one channel come to 11200 bytes of sound. -R makes
    // sox use the same random numbers on every run. The AIFF and the MP3 are made from this file.
    const bool wav = Run(dir,
                         {"sox", "-R", "-n", "-r", "8000", "-c", "1", "-b", "16", "w.wav", "synth", "0.7",
                          "sine", std::to_string(300 + seed)},
                         missing);
    add("w.wav", "WAV", Fidelity::kExact, wav);
    add("a.aiff", "AIFF", Fidelity::kExact,
        wav && Run(dir, {"sox", "w.wav", "--comment", "", "a.aiff"}, missing));
    add("m.mp3", "MP3", Fidelity::kExact,
        wav && Run(dir, {"lame", "--quiet", "--tt", "Tone", "--add-id3v2", "w.wav", "m.mp3"}, missing));

    // The list stops before the output name, so each copy can add its own, and ffmpeg picks the
    // container by the extension. The bitexact flags keep version texts of the encoder out of the
    // files.
    const std::vector<std::string> video = {
        "ffmpeg", "-loglevel", "error",   "-y",
        "-f",     "lavfi",     "-i",      "testsrc=size=64x48:rate=5:duration=1",
        "-c:v",   "mpeg4",     "-fflags", "+bitexact",
        "-flags", "+bitexact"};
    std::vector<std::string> avi = video, mov = video;
    avi.push_back("v.avi");
    mov.push_back("v.mov");
    add("v.avi", "AVI", Fidelity::kExact, Run(dir, avi, missing));
    add("v.mov", "MOV", Fidelity::kExact, Run(dir, mov, missing));

    // Has to exist before the zip, gcab and gzip commands below, which all pack it. With 700 bytes
    // it is longer than one 512-byte sector.
    testsupport::WriteFileBytes(dir.Join("notes.txt"), std::vector<uint8_t>(700, 'n'));
    add("z.zip", "ZIP", Fidelity::kExact, Run(dir, {"zip", "-q", "-X", "z.zip", "notes.txt"}, missing));
    add("c.cab", "CAB", Fidelity::kExact, Run(dir, {"gcab", "-c", "c.cab", "notes.txt"}, missing));

    testsupport::WriteFileBytes(dir.Join("doc.pdf"), MakePdf());
    add("doc.pdf", "PDF", Fidelity::kExact, true);

    const std::string source =
        "#include <stdio.h>\nint main(void) { puts(\"carved " + s + "\"); return 0; }\n";
    testsupport::WriteFileBytes(dir.Join("h.c"), std::vector<uint8_t>(source.begin(), source.end()));
    add("h.exe", "EXE", Fidelity::kExact,
        Run(dir, {"x86_64-w64-mingw32-gcc", "-O2", "-s", "h.c", "-o", "h.exe"}, missing));

    // Run does no redirection itself, hence the inner shell. Reading with -n leaves the name and
    // time out of the gzip header, while the next command stores the name; the two results carry
    // different type texts. -k there keeps notes.txt in place.
    add("n.gz", "GZ", Fidelity::kExact, Run(dir, {"sh", "-c", "gzip -n -c notes.txt > n.gz"}, missing));
    add("notes.txt.gz", "GZIP", Fidelity::kExact, Run(dir, {"gzip", "-k", "notes.txt"}, missing));

    testsupport::WriteFileBytes(dir.Join("page.html"), MakeHtml());
    add("page.html", "HTML", Fidelity::kApproximate, true);
    return set;
}

// Returns sector numbers in rising order, one for every matching sector: a match at byte 1536 with
// 512-byte sectors gives 3.
std::vector<uint64_t> SectorsHolding(const std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes,
                                     uint32_t bytesPerSector) {
    std::vector<uint64_t> at;
    const size_t n = std::min<size_t>(bytes.size(), bytesPerSector);
    // Comparing zero bytes would match everywhere, so empty `bytes` finds nothing. A sector size
    // of 0 also ends here, before the loop, which could not advance with it.
    if (n == 0) return at;
    // A short last sector still counts if the compared bytes fit: in an image of 1100 bytes, a
    // 60-byte sample is also looked for at offset 1024.
    for (uint64_t off = 0; off + n <= image.size(); off += bytesPerSector)
        if (std::memcmp(image.data() + off, bytes.data(), n) == 0) at.push_back(off / bytesPerSector);
    return at;
}

} // namespace deepsamples
