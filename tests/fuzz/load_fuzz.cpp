// Any bytes in a file, read through LoadDatFile, give the normalised text cut at the first NUL.
#include "fuzz_check.h"
#include "support/reference_normalize.h"
#include "support/scratch_folder.h"
#include "support/test_editor.h"

#include "document/dat_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFolder folder;
    static const std::string path = folder.File("fuzz.dat");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WriteBytes(path, bytes);

    TestEditor editor("\x01");  // differs from every text a file can give
    LoadDatFile(path, editor);
    std::string expected = ReferenceNormalize(bytes, DatLeadBytes());
    expected.resize(std::min(expected.size(), expected.find('\0')));
    Require(editor.text == expected, "the editor holds the normalised text up to the first NUL");
    Require(!editor.updatesSuspended, "updates are no longer suspended");
    return 0;
}
