/*
 * Turns a caller's option words into a planned conversion and runs its read, handing failures back
 * as data instead of printing them. PlanStep fills the options and the job that ReadStep takes,
 * and the message lines ReadStep fills can then go through ErrorRecords. FormatUses stands apart
 * and merges the lists of writers and readers.
 */
#include "convert/ConvertSteps.h"

#include "convert/ConversionModel.h"
#include "document/ModelFile.h"
#include "formats/Formats.h"

#include <new>

bool PlanStep(const char* program, const char* caller, const std::vector<std::string>& args,
              const std::vector<std::string>& names, CConvertOptions& o, CConversionJob& job,
              std::string& usage)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    // A read alone has no OUTPUT, which the command line allows with --info only.
    if (names.size() == 1)
        words.push_back("--info");
    // Ends the options, so that an input named like one, such as -x.stl, is taken as a name.
    words.push_back("--");
    words.insert(words.end(), names.begin(), names.end());
    // These pointers lead into the strings of `words`, which must not change until parsing is
    // done.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    CUsageCapture capture(usage);
    if (ParseArguments(static_cast<int>(words.size()), argv.data(), o) != 0)
    {
        if (usage.empty())
            usage =
                std::string("options that end the program (help, version, lists) are not for ") +
                caller;
        return false;
    }
    // Takes back the --info added above for a read alone.
    o.info = false;
    o.quiet = true;
    return PlanConversion(o, job) == 0;
}

std::vector<CErrorRecord> ErrorRecords(const CMessageLines& lines)
{
    std::vector<CErrorRecord> records;
    for (std::size_t i = 0; i < lines.errors.size(); ++i)
    {
        CErrorRecord r{lines.errors[i], "", 0, lines.errors[i], ""};
        // A capture line without parts (a --group that selects nothing) has only its text.
        if (i < lines.errorParts.size())
        {
            const CMessageLines::CParts& p = lines.errorParts[i];
            r.file = p.file;
            r.line = p.line;
            r.text = p.text;
            r.reason = p.reason;
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<CFormatUse> FormatUses()
{
    std::vector<CFormatUse> uses;
    for (const char* name : WritableFormats())
        uses.push_back({name, FindReaderByName(name) != nullptr, true});
    for (const char* name : ReadableFormats())
        if (!FindWriterByName(name))
            uses.push_back({name, true, false});
    return uses;
}

std::unique_ptr<CConversion> ReadStep(const char* program, const CConvertOptions& o,
                                      const CConversionJob& job, CMessageLines& lines,
                                      std::string& usage, CProgressSink* progress)
{
    auto conversion = std::make_unique<CConversion>(o, job, &lines);
    conversion->ShowProgress(progress);
    int status = 1;
    {
        CUsageCapture capture(usage);
        try
        {
            status = conversion->Read();
        }
        catch (const std::bad_alloc&)
        {
            lines.errors.push_back(std::string(program) + ": " + job.input + ": Out of Memory");
        }
    }
    // The message is moved, not copied, so the caller does not meet it both as a usage error and
    // as a read error.
    if (status == 2 && usage.empty() && !lines.errors.empty())
    {
        usage = lines.errors.back();
        lines.errors.pop_back();
    }
    // --partial forgives errors but not an empty model: 10 polygons with 3 errors are kept only
    // with it, 0 polygons are refused either way.
    const bool ok = status == 0 && (!conversion->ReadFailed() || o.partial) &&
                    conversion->Model().PolygonCount() > 0 && (lines.errors.empty() || o.partial);
    if (!ok)
        return nullptr;
    // `lines` belongs to the caller and may be gone by the next write.
    conversion->CaptureMessages(nullptr);
    return conversion;
}
