// Caller-side helper: builds the two command documents and passes texts through the
// parameter cipher, so integrators and tests can produce Tavrune command lines.
#include <cctype>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "caller/command_documents.h"
#include "platform/code_page.h"
#include "platform/code_page_names.h"
#include "platform/process_services.h"
#include "util/param_cipher.h"

namespace {

// Goes to standard output with status 0 when help is asked for, and to standard error with status
// 2 when no command is given. No code ties it to the option parsers below, so a changed option has
// to be changed here as well.
const char* const HelpText =
    "Usage:\n"
    "  tavrune_param encode TEXT [--key K]      print the cipher text of TEXT\n"
    "  tavrune_param decode HEX [--key K]       print the plain text of a cipher text\n"
    "  tavrune_param p2 --source FILE [--output FILE] [--type N] [--delete]\n"
    "                   [--attr NAME=VALUE]... [--plain] [--key K]\n"
    "      print the encoded second command document (source and output)\n"
    "  tavrune_param p1 [OPTIONS] [--attr Element.Attribute=VALUE]... [--plain] [--key K]\n"
    "      print the encoded first command document (patient, study, series, image)\n"
    "\n"
    "p1 options (each sets one attribute):\n"
    "  --dicom-type N            EXEPIN.DICOMType\n"
    "  --debug-convert           EXEPIN.DebugConvert=\"1\"\n"
    "  --patient-id X            Patient.PatientID\n"
    "  --patient-name X          Patient.PatientName\n"
    "  --patient-sex X           Patient.PatientSex\n"
    "  --patient-dob X           Patient.PatientDOB\n"
    "  --accession-number X      Study.AccessionNumber\n"
    "  --study-uid X             Study.StudyInstanceUID\n"
    "  --study-id X              Study.StudyID\n"
    "  --study-date X            Study.StudyDate\n"
    "  --study-time X            Study.StudyTime\n"
    "  --study-description X     Study.StudyDescription\n"
    "  --series-uid X            Series.SeriesInstanceUID\n"
    "  --modality X              Series.Modality\n"
    "  --series-number X         Series.SeriesNumber\n"
    "  --series-date X           Series.SeriesDate\n"
    "  --series-time X           Series.SeriesTime\n"
    "  --image-uid X             Image.SOPInstanceUID\n"
    "  --instance-number N       Image.InstanceNumber\n"
    "  --laterality X            Image.Laterality\n"
    "  --attr E.A=VALUE          any attribute A of element E (EXEPIN, Patient, Study,\n"
    "                            Series or Image)\n"
    "\n"
    "p2: --type sets ESFileType, --delete sets DeleteESFile=\"1\" (else \"0\"), Type is \"0\";\n"
    "--attr NAME=VALUE sets any attribute of EXESIN, Type included.\n"
    "Values are XML-escaped and written in the converter's code page (the process\n"
    "locale's on POSIX, the ANSI code page on Windows); a file whose name that code\n"
    "page cannot hold is named by its short name where the system has one.\n"
    "--plain prints the document instead of its cipher text; --key overrides the\n"
    "default key. Exit status: 0 done, 1 the cipher text does not decode, 2 usage error,\n"
    "3 a text the converter's code page cannot hold.\n";

// Maps each p1 option that takes a value to its element and attribute, so "--patient-id 123" sets
// PatientID of Patient to "123". RunFirstDocument looks options up here, so another option of this
// kind needs only an entry and its help line. "--debug-convert" is handled apart because it takes
// no value.
const std::map<std::string, std::pair<std::string, std::string>> FirstDocumentOptions = {
    {"--dicom-type", {"EXEPIN", "DICOMType"}},
    {"--patient-id", {"Patient", "PatientID"}},
    {"--patient-name", {"Patient", "PatientName"}},
    {"--patient-sex", {"Patient", "PatientSex"}},
    {"--patient-dob", {"Patient", "PatientDOB"}},
    {"--accession-number", {"Study", "AccessionNumber"}},
    {"--study-uid", {"Study", "StudyInstanceUID"}},
    {"--study-id", {"Study", "StudyID"}},
    {"--study-date", {"Study", "StudyDate"}},
    {"--study-time", {"Study", "StudyTime"}},
    {"--study-description", {"Study", "StudyDescription"}},
    {"--series-uid", {"Series", "SeriesInstanceUID"}},
    {"--modality", {"Series", "Modality"}},
    {"--series-number", {"Series", "SeriesNumber"}},
    {"--series-date", {"Series", "SeriesDate"}},
    {"--series-time", {"Series", "SeriesTime"}},
    {"--image-uid", {"Image", "SOPInstanceUID"}},
    {"--instance-number", {"Image", "InstanceNumber"}},
    {"--laterality", {"Image", "Laterality"}},
};

// Thrown where the command line itself is wrong; main prints the message with a pointer to --help
// and ends with 2. Like TCodePageError it does not derive from std::exception, so a handler for
// that type would not catch it.
struct TUsageError {
  std::string message;
};

// Thrown where the command line is well formed but a text does not fit the code page; main ends
// with 3 and leaves out the --help hint.
struct TCodePageError {
  std::string message;
};

std::string CannotHold(const std::string& what) {
  return what + " cannot be written in the converter's code page (" + AnsiCodePageName() + ")";
}

// The arguments arrive in UTF-8; the converter reads its documents in its code page.
std::string InCodePage(const std::string& text, const std::string& what) {
  // A text that does not convert is refused, so no altered value gets into a document. The message
  // names the option or attribute through "what", not the text itself.
  std::optional<std::string> adopted = Utf8ToAnsiExactly(text);
  if (!adopted) throw TCodePageError{CannotHold(what)};
  return *adopted;
}

std::string PathInConverterCodePage(const std::string& path, const std::string& what) {
  // An empty result is the sign of failure here, so a path that this function returns is never
  // empty.
  std::string adopted = PathInCodePage(path);
  if (adopted.empty()) throw TCodePageError{CannotHold(what + " \"" + path + "\"") + " and has no other name"};
  return adopted;
}

// Splits "NAME=VALUE"; the value may itself contain "=".
std::pair<std::string, std::string> SplitAssignment(const std::string& text) {
  // Cutting at the first "=" turns "Patient.PatientID=a=b" into "Patient.PatientID" and "a=b".
  // "A=" gives an empty value and "=x" an empty name; judging the name is left to the callers.
  std::size_t equals = text.find('=');
  if (equals == std::string::npos) throw TUsageError{"--attr needs NAME=VALUE, got \"" + text + "\""};
  return {text.substr(0, equals), text.substr(equals + 1)};
}

// A cursor that only moves forward over the arguments after the command. The list is not changed
// once constructed, so a reference from Next stays valid while later calls advance the position;
// the parsers rely on this when they pass the current option to Value.
class TArguments {
 public:
  explicit TArguments(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  bool Done() const { return position_ >= arguments_.size(); }
  // Does not check the end: call it only while Done is false.
  const std::string& Next() { return arguments_[position_++]; }
  const std::string& Value(const std::string& option) {
    // Takes the next argument whatever it looks like, so "--key --plain" makes "--plain" the key
    // and leaves plain output off.
    if (Done()) throw TUsageError{option + " needs a value"};
    return Next();
  }

 private:
  std::vector<std::string> arguments_;
  std::size_t position_ = 0;
};

struct TOutputOptions {
  std::string key;
  bool plain = false;
};

// Takes the options shared by every command; false when the argument is not one.
bool TakeOutputOption(const std::string& argument, TArguments& arguments, TOutputOptions& output) {
  // When the result is false nothing has been consumed, so the caller can go on testing the same
  // argument against its own options.
  if (argument == "--key") {
    output.key = arguments.Value(argument);
    return true;
  }
  if (argument == "--plain") {
    output.plain = true;
    return true;
  }
  return false;
}

int PrintDocument(const std::string& document, const TOutputOptions& output) {
  // The line break is added after encoding and is not part of the cipher text.
  std::cout << (output.plain ? document : EncodeParam(document, output.key)) << "\n";
  return 0;
}

// Does not use TakeOutputOption, because "--plain" has no meaning here: apart from "--key" and the
// first "--", every argument counts as a text.
int RunCipher(bool encode, TArguments& arguments) {
  TOutputOptions output;
  std::vector<std::string> texts;
  bool optionsEnded = false;
  while (!arguments.Done()) {
    const std::string& argument = arguments.Next();
    // Lets a text that looks like an option through: "encode -- --key" encodes the text "--key".
    // Once the flag is set, a second "--" is a text too.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--key") {
      output.key = arguments.Value(argument);
    } else {
      texts.push_back(argument);
    }
  }
  // Checked after the whole line is read, so "--key" may stand before or after the text. An
  // unquoted text of two words arrives as two arguments and is refused here.
  if (texts.size() != 1) throw TUsageError{std::string(encode ? "encode" : "decode") + " takes exactly one text"};
  if (encode) {
    // The text is encoded as code page bytes, the form the converter reads. The decode branch
    // converts nothing: it prints the deciphered bytes as they are.
    std::cout << EncodeParam(InCodePage(texts[0], "the text"), output.key) << "\n";
    return 0;
  }
  std::string plain = DecodeParam(texts[0], output.key);
  // Only a lone seed pair stands for the empty text; anything else empty is malformed.
  bool loneSeed = texts[0].size() == 2 && std::isxdigit(static_cast<unsigned char>(texts[0][0])) &&
                  std::isxdigit(static_cast<unsigned char>(texts[0][1]));
  // An empty result is ambiguous, so the form of the input decides: an empty result for "3F"
  // prints an empty line and ends with 0, while one for "3", "3G" or no text at all ends with 1.
  // The cast to unsigned char above is needed because std::isxdigit is undefined for negative
  // values.
  if (plain.empty() && !loneSeed) {
    std::cerr << "tavrune_param: not a valid cipher text\n";
    return 1;
  }
  std::cout << plain << "\n";
  return 0;
}

// Collects all options before building the document, so nothing is printed when any argument is
// refused. A repeated --source, --output or --type replaces the earlier value, while each --attr
// is added to the list in the order given.
int RunSecondDocument(TArguments& arguments) {
  TOutputOptions output;
  std::string source, outputFile, type;
  bool haveSource = false, haveOutput = false, haveType = false, deleteSource = false;
  std::vector<std::pair<std::string, std::string>> extra;
  while (!arguments.Done()) {
    const std::string& argument = arguments.Next();
    if (TakeOutputOption(argument, arguments, output)) continue;
    if (argument == "--source") {
      // Conversion happens during parsing, so the first faulty argument decides the exit status: a
      // name that does not fit ends with 3 even if an unknown option follows.
      source = PathInConverterCodePage(arguments.Value(argument), "the source file");
      haveSource = true;
    } else if (argument == "--output") {
      outputFile = PathInConverterCodePage(arguments.Value(argument), "the output file");
      haveOutput = true;
    } else if (argument == "--type") {
      type = InCodePage(arguments.Value(argument), "--type");
      haveType = true;
    } else if (argument == "--delete") {
      deleteSource = true;
    } else if (argument == "--attr") {
      extra.push_back(SplitAssignment(arguments.Value(argument)));
      // SplitAssignment accepts any name, so it is checked here before the value is converted and
      // before the name appears in a conversion message.
      if (!IsXmlName(extra.back().first)) throw TUsageError{"not an attribute name: " + extra.back().first};
      extra.back().second = InCodePage(extra.back().second, "EXESIN." + extra.back().first);
    } else {
      throw TUsageError{"unknown p2 argument: " + argument};
    }
  }
  if (!haveSource) throw TUsageError{"p2 needs --source FILE"};

  TSecondDocumentFields fields;
  fields.source = source;
  fields.deleteSource = deleteSource;
  // The flags keep an option not given apart from one given with empty text: --type "" sets
  // sourceType to an empty text, while without --type the field keeps its initial state.
  if (haveType) fields.sourceType = type;
  if (haveOutput) fields.outputFile = outputFile;
  fields.extra = extra;
  std::string document = SecondDocument(fields);
  return PrintDocument(document, output);
}

// Gathers the attributes by element, so options for one element need not stand together on the
// command line. No option is required: p1 alone passes an empty map to FirstDocument.
int RunFirstDocument(TArguments& arguments) {
  TOutputOptions output;
  std::map<std::string, TAttributeList> elements;
  while (!arguments.Done()) {
    const std::string& argument = arguments.Next();
    if (TakeOutputOption(argument, arguments, output)) continue;
    if (argument == "--debug-convert") {
      // The document reader switches the flag on only for exactly this text.
      elements["EXEPIN"].Set("DebugConvert", "1");
    } else if (auto option = FirstDocumentOptions.find(argument); option != FirstDocumentOptions.end()) {
      elements[option->second.first].Set(option->second.second, InCodePage(arguments.Value(argument), argument));
    } else if (argument == "--attr") {
      auto [target, value] = SplitAssignment(arguments.Value(argument));
      // The target is checked before the value is converted, so an unknown element is reported as
      // a usage error even when the value would not fit the code page. For "Patient.PatientID=7"
      // the target is "Patient.PatientID" and the value "7".
      auto split = SplitFirstDocumentTarget(target);
      if (!split)
        throw TUsageError{"--attr needs Element.Attribute=VALUE with Element one of EXEPIN, Patient, Study, "
                          "Series, Image; got \"" + target + "\""};
      elements[split->first].Set(split->second, InCodePage(value, target));
    } else {
      throw TUsageError{"unknown p1 argument: " + argument};
    }
  }

  std::string document = FirstDocument(elements);
  return PrintDocument(document, output);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the conversions below, since on POSIX the converter's code page is the one
  // of the process locale.
  AdoptProcessLocale();
  // Also guards the read of argv[1] below.
  if (argc < 2) {
    std::cerr << HelpText;
    return 2;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << HelpText;
    return 0;
  }
  try {
    // The command itself is ASCII; the texts after it come as the system holds them.
    std::vector<std::string> texts = ProgramArgumentsUtf8(argc, argv);
    // Drops the command, already held in "command", so the parsers see only what follows it. The
    // check is needed because erasing from an empty vector is undefined.
    if (!texts.empty()) texts.erase(texts.begin());
    TArguments arguments(std::move(texts));
    if (command == "encode") return RunCipher(true, arguments);
    if (command == "decode") return RunCipher(false, arguments);
    if (command == "p2") return RunSecondDocument(arguments);
    if (command == "p1") return RunFirstDocument(arguments);
    // Thrown inside the try block so that an unknown command gets the same message form and status
    // as a wrong option.
    throw TUsageError{"unknown command: " + command};
  } catch (const TUsageError& error) {
    std::cerr << "tavrune_param: " << error.message << "\nTry 'tavrune_param --help'.\n";
    return 2;
  } catch (const TCodePageError& error) {
    std::cerr << "tavrune_param: " << error.message << "\n";
    return 3;
  }
}
