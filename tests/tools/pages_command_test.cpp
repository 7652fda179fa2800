// `snapvue pages` and `snapvue auth` against the real module: what a person sets on a page
// reaches the registry store and the next load; passwords never reach the output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "platform/base/utf8.h"
#include "platform/browser/browser_class.h"
#include "platform/com/activation.h"
#include "platform/registry/reg_key.h"
#include "platform/urlmon/session.h"
#include "tests/support/components.h"
#include "tests/support/product_module.h"
#include "tests/support/temp_dir.h"
#include "tools/snapvue/auth_command.h"
#include "tools/snapvue/load_command.h"
#include "tools/snapvue/pages_command.h"

namespace {

using snapvue::ComPtr;

// Notes every htlfp request and leaves it to the registered handler.
class RecordingProtocol final : public snapvue::ComBase<IInternetProtocol> {
public:
    // The vector belongs to the factory, so the factory must outlive every protocol it creates.
    explicit RecordingProtocol(std::vector<std::wstring>* requests) : m_requests(requests) {}
    HRESULT STDMETHODCALLTYPE Start(LPCWSTR url, IInternetProtocolSink*, IInternetBindInfo*, DWORD,
                                    HANDLE_PTR) override {
        m_requests->push_back(url);
        // INET_E_USE_DEFAULT_PROTOCOLHANDLER hands the request on to the handler already
        // registered for htlfp, so the load behaves as it would without the recorder; only the URL
        // is noted.
        return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    }
    HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Terminate(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    // Answers as an empty stream: zero bytes read, with S_FALSE marking the end of the data.
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override {
        *read = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

private:
    std::vector<std::wstring>* m_requests;
};

class RecordingFactory final : public snapvue::ComBase<IClassFactory> {
public:
    // Each instance points at this one requests vector, so the URLs from every protocol object end
    // up in a single list, in the order Start was called.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** object) override {
        return snapvue::MakeComObject<RecordingProtocol>(&requests)->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    std::vector<std::wstring> requests;
};

// This id only names the temporary namespace registration made in LoadShowcase.
constexpr CLSID kRecorderClsid = {
    0x5E1F3001, 0x7A11, 0x4C0D, {0x9B, 0x12, 0x00, 0x00, 0x00, 0x00, 0x17, 0x01}};

class PagesCommandTest : public testing::Test {
protected:
    // COM must be up before anything is registered; ASSERT stops SetUp at the first registration
    // that fails, and the product module is created only after all of them succeed.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(snapvue::test::RegisterComponents(), S_OK);
        ASSERT_EQ(snapvue::test::RegisterProductModule(), S_OK);
        ASSERT_EQ(snapvue::RegisterBrowserClasses(), ERROR_SUCCESS);
        m_module = std::make_unique<snapvue::test::ProductModule>();
    }

    // Both streams are emptied before each command, so Control and the find checks see only the
    // latest run.
    int Pages(const std::vector<std::string>& args) {
        m_out.str("");
        m_err.str("");
        return snapvue::tool::RunPagesCommand(args, m_out, m_err);
    }
    int Auth(const std::vector<std::string>& args) {
        m_out.str("");
        m_err.str("");
        return snapvue::tool::RunAuthCommand(args, m_out, m_err);
    }
    // The htlfp requests of `snapvue load` on the showcase sample.
    std::vector<std::wstring> LoadShowcase() {
        auto recorder = snapvue::MakeComObject<RecordingFactory>();
        ComPtr<IInternetSession> session;
        // The namespace is registered on the process's internet session, so the load command,
        // which runs in this process, reaches the recorder.
        CoInternetGetSession(0, session.GetAddressOf(), 0);
        EXPECT_EQ(
            session->RegisterNameSpace(recorder.Get(), kRecorderClsid, L"htlfp", 0, nullptr, 0),
            S_OK);
        std::string inf =
            snapvue::test::FixturePath("../../samples/showcase/showcase.inf").lexically_normal();
        std::ostringstream out, err;
        EXPECT_EQ(snapvue::tool::RunLoadCommand({"--inf", inf, "--section", "Showcase"}, out, err),
                  snapvue::tool::kExitLoaded)
            << err.str();
        // Unregistering after each load keeps a later LoadShowcase's recorder as the only one that
        // notes requests.
        session->UnregisterNameSpace(recorder.Get(), L"htlfp");
        return recorder->requests;
    }
    static int Count(const std::vector<std::wstring>& requests, const wchar_t* part) {
        int count = 0;
        // Each request adds at most 1, because the bool converts to 0 or 1; for requests ending in
        // catalog.htm and images/a.png, the part "images/" gives 1.
        for (const auto& request : requests) count += request.find(part) != std::wstring::npos;
        return count;
    }
    // The JSON line of control id.
    nlohmann::json Control(int id) {
        // Every line is parsed as JSON, so this is meant for output from a --json run; it returns
        // an empty json when no line is a control event with this id.
        std::istringstream lines(m_out.str());
        for (std::string line; std::getline(lines, line);) {
            auto object = nlohmann::json::parse(line);
            if (object["event"] == "control" && object["id"] == id) return object;
        }
        return {};
    }

    snapvue::ComInitializer m_com;
    std::unique_ptr<snapvue::test::ProductModule> m_module;
    std::ostringstream m_out, m_err;
};

TEST_F(PagesCommandTest, ImagesSwitchedOffOnThePageAreNotFetchedByTheNextLoad) {
    // Turning control 201 off and applying it writes the setting to the store that the next load
    // reads.
    ASSERT_EQ(Pages({"--page", "SSVPropPage", "--set", "201=0", "--apply"}), 0) << m_err.str();
    ASSERT_EQ(Pages({"--json"}), 0) << m_err.str();
    nlohmann::json images = Control(201);
    EXPECT_EQ(images["text"], "加载图像(&L)");
    EXPECT_EQ(images["state"], "unchecked");
    std::vector<std::wstring> off = LoadShowcase();
    EXPECT_GE(Count(off, L"catalog.htm"), 1);
    // With images off the page is still fetched, but nothing under images/ is requested.
    EXPECT_EQ(Count(off, L"images/"), 0);

    // Switched on again, the same load fetches both images.
    ASSERT_EQ(Pages({"--set", "201=1", "--apply"}), 0) << m_err.str();
    // The second Pages call has no --page, yet it still reaches control 201 on the same page.
    std::vector<std::wstring> on = LoadShowcase();
    EXPECT_EQ(Count(on, L"images/"), 2);
}

TEST_F(PagesCommandTest, UserPageStoresBothValuesAndNeverShowsThePassword) {
    snapvue::test::TempDir dir;
    const std::string trace = (dir.Path() / "trace.txt").string();
    // Tracing is switched on before the commands, so any trace line they write lands in the file
    // that is searched below.
    setenv("SNAPVUE_TRACE", trace.c_str(), 1);
    ASSERT_EQ(
        Pages({"--page", "UserPwdPP", "--set", "130=alice", "--set", "131=secret", "--apply"}), 0)
        << m_err.str();
    EXPECT_EQ(m_out.str().find("secret"), std::string::npos);
    // The mask has one asterisk per character: a six-character password shows as six asterisks.
    EXPECT_NE(m_out.str().find("password 131 \"******\""), std::string::npos) << m_out.str();
    // The password is given again with --json, to check that the JSON output masks it as well.
    ASSERT_EQ(Pages({"--page", "UserPwdPP", "--set", "131=secret", "--json"}), 0);
    EXPECT_EQ(m_out.str().find("secret"), std::string::npos);
    EXPECT_EQ(m_err.str().find("secret"), std::string::npos);
    // Unset before the trace file is read, so that later commands in this process write no trace.
    unsetenv("SNAPVUE_TRACE");
    std::ifstream traced(trace);
    std::string line;
    while (std::getline(traced, line)) EXPECT_EQ(line.find("secret"), std::string::npos) << line;

    // The stored value is read directly from the registry, without going through the command.
    snapvue::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Tervane Works\\Orbel\\VekTest\\SnapShot"),
              ERROR_SUCCESS);
    std::wstring user, password;
    EXPECT_EQ(key.QueryString(L"UserName", user), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(L"Password", password), ERROR_SUCCESS);
    EXPECT_EQ(user, L"alice");
    EXPECT_EQ(password, L"secret");  // as typed: the host tool reads the same value
}

TEST_F(PagesCommandTest, ScreenshotIsAPngOfThePage) {
    snapvue::test::TempDir dir;
    const std::string file = (dir.Path() / "page.png").string();
    ASSERT_EQ(Pages({"--page", "UserPwdPP", "--set", "131=secret", "--screenshot", file}), 0)
        << m_err.str();
    std::ifstream png(file, std::ios::binary);
    // 24 bytes cover the 8-byte PNG signature, the IHDR chunk's 4-byte length and 4-byte type,
    // then its width and height of 4 bytes each.
    unsigned char header[24] = {};
    ASSERT_TRUE(png.read(reinterpret_cast<char*>(header), sizeof header));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
    // Reads four bytes as a big-endian number, which is the byte order PNG uses.
    auto big = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    EXPECT_EQ(big(16), 480);       // the frame's client width
    EXPECT_EQ(big(20), 320 + 26);  // and height under a title bar
}

TEST_F(PagesCommandTest, BadPageOptionsAreUsageErrors) {
    // A page that does not exist and a --set with no "=" are usage errors, giving exit code 2.
    EXPECT_EQ(Pages({"--page", "Nope"}), 2);
    EXPECT_EQ(Pages({"--set", "201"}), 2);
    // A well-formed --set that names a missing control gives exit code 1, and the message goes to
    // the output stream.
    EXPECT_EQ(Pages({"--set", "299=1"}), 1);  // no such control
    EXPECT_NE(m_out.str().find("no control 299"), std::string::npos) << m_out.str();
}

TEST_F(PagesCommandTest, AuthStoresMaskedAndOpensTheStartAddress) {
    const std::string start = "addin manager\\web\\startup settings\\url:_default=http://start/";
    ASSERT_EQ(Auth({"--option", start, "--set", "130=eve", "--set", "131=hunter2", "--store",
                    "--advanced", "--json"}),
              0)
        << m_err.str();
    const std::string out = m_out.str();
    EXPECT_EQ(out.find("hunter2"), std::string::npos);
    // Seven asterisks for a seven-character password, with the same masking as the pages command.
    EXPECT_NE(out.find("\"password\":\"*******\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"event\":\"browser\",\"url\":\"http://start/\""), std::string::npos)
        << out;

    // Stored as the control wrote them; the start address became the address last used.
    snapvue::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Tervane Works\\Orbel\\TestOptions\\SnapShot"),
              ERROR_SUCCESS);
    std::wstring password, address;
    EXPECT_EQ(key.QueryString(L"Password", password), ERROR_SUCCESS);
    EXPECT_EQ(password, L"hunter2");
    EXPECT_EQ(key.QueryString(L"AuthenticationUrl", address), ERROR_SUCCESS);
    EXPECT_EQ(address, L"http://start/");

    // Loaded back by the next run; read-only fields keep the Advanced button from a person.
    ASSERT_EQ(Auth({"--read-only", "-1", "--advanced"}), 1);
    EXPECT_NE(m_out.str().find("password 131 \"*******\" readonly"), std::string::npos)
        << m_out.str();
    EXPECT_NE(m_out.str().find("button 220 \"高级(&D)...\" disabled"), std::string::npos);
}

}  // namespace
