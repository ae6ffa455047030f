#include "Supports/Crypto/OpenSSLAsymmetricCipher.hpp"
#include "tests/Supports/Crypto/CryptoTesting.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using Dizezida::Dovodarud::Contracts::Crypto::Bytes;
using Dizezida::Dovodarud::Supports::Crypto::OpenSSLAsymmetricCipher;
using namespace Dizezida::Testing;

namespace {

/// One key pair for the whole suite (RSA generation takes a while).
class OpenSSLAsymmetric : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new ScratchFolder;
        OpenSSLAsymmetricCipher generator;
        ASSERT_TRUE(generator.initialize());
        ASSERT_TRUE(generator.save_key_file(public_file(), private_file()));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string public_file() { return s_folder->path("key.pub.pem"); }
    static std::string private_file() { return s_folder->path("key.pem"); }
    static std::string path(const std::string& name) { return s_folder->path(name); }

    static ScratchFolder* s_folder;
};
ScratchFolder* OpenSSLAsymmetric::s_folder = nullptr;

int mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return static_cast<int>(info.st_mode & 0777);
}

std::string text_of(const std::string& path) {
    const Bytes bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

/// What a call writes to file descriptor 1 (C stdio and C++ streams alike).
template <class Call> std::string standard_output_of(Call call) {
    std::fflush(stdout);
    std::cout.flush();
    char name[] = "/tmp/crypto-stdout-XXXXXX";
    const int capture = ::mkstemp(name);
    const int saved = ::dup(1);
    ::dup2(capture, 1);
    call();
    std::fflush(stdout);
    std::cout.flush();
    ::dup2(saved, 1);
    ::close(saved);
    ::close(capture);
    const std::string text = text_of(name);
    ::unlink(name);
    return text;
}

} // namespace

TEST_F(OpenSSLAsymmetric, SavedPairPassesTheToolsCheckAndLoadsBack) {
    EXPECT_EQ(mode_of(private_file()), 0600);
    const auto check = run_tool({"openssl", "pkey", "-in", private_file(), "-check", "-noout"});
    EXPECT_EQ(check.status, 0) << check.err;
    // The public file holds the public half of that very key.
    const auto derived = run_tool({"openssl", "pkey", "-in", private_file(), "-pubout"});
    EXPECT_EQ(derived.out, text_of(public_file()));
    EXPECT_NE(text_of(private_file()).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);

    OpenSSLAsymmetricCipher sender, receiver;
    const std::string printed = standard_output_of([&] {
        ASSERT_TRUE(sender.load_public_key(public_file()));
        ASSERT_TRUE(receiver.load_private_key(private_file()));
    });
    EXPECT_EQ(printed, ""); // loading never prints key material
    EXPECT_FALSE(sender.has_private_key());
    const Bytes data = pattern(100);
    auto cipher = sender.encrypt(data);
    ASSERT_TRUE(cipher);
    auto plain = receiver.decrypt(*cipher);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, data);
    EXPECT_FALSE(sender.decrypt(*cipher)); // a public key cannot decrypt

    std::ostringstream shown;
    ASSERT_TRUE(sender.print_public(shown));
    EXPECT_EQ(shown.str(), text_of(public_file()));
}

TEST_F(OpenSSLAsymmetric, OaepTakesAtMost214Bytes) {
    OpenSSLAsymmetricCipher cipher;
    ASSERT_TRUE(cipher.load_private_key(private_file()));
    for (const std::size_t size : {0u, 1u, 214u}) {
        auto encrypted = cipher.encrypt(pattern(size));
        ASSERT_TRUE(encrypted) << size;
        EXPECT_EQ(encrypted->size(), 256u);
        auto decrypted = cipher.decrypt(*encrypted);
        ASSERT_TRUE(decrypted) << size;
        EXPECT_EQ(*decrypted, pattern(size));
    }
    auto too_long = cipher.encrypt(pattern(215));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().domain, "Crypto");
    EXPECT_EQ(too_long.error().message, "Failed to encrypt data.");
    EXPECT_LE(too_long.error().code, 0);

    auto garbage = cipher.decrypt(pattern(256));
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().message, "Failed to decrypt data.");
}

TEST_F(OpenSSLAsymmetric, CommandLineToolInteroperatesWithOaep) {
    OpenSSLAsymmetricCipher cipher;
    ASSERT_TRUE(cipher.load_private_key(private_file()));
    const Bytes data = pattern(200);
    write_bytes(path("data.bin"), data);

    const auto theirs =
        run_tool({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", public_file(), "-pkeyopt",
                  "rsa_padding_mode:oaep", "-in", path("data.bin"), "-out", path("theirs.bin")});
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    auto plain = cipher.decrypt(read_bytes(path("theirs.bin")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, data);

    auto ours = cipher.encrypt(data);
    ASSERT_TRUE(ours);
    write_bytes(path("ours.bin"), *ours);
    const auto back =
        run_tool({"openssl", "pkeyutl", "-decrypt", "-inkey", private_file(), "-pkeyopt",
                  "rsa_padding_mode:oaep", "-in", path("ours.bin"), "-out", path("back.bin")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(read_bytes(path("back.bin")), data);
}

TEST_F(OpenSSLAsymmetric, PssSignaturesVerifyHereAndWithTheTool) {
    OpenSSLAsymmetricCipher signer, checker;
    ASSERT_TRUE(signer.load_private_key(private_file()));
    ASSERT_TRUE(checker.load_public_key(public_file()));
    const Bytes data = pattern(1000);
    auto signature = signer.sign(data);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 256u);
    EXPECT_EQ(checker.verify(data, *signature), true);
    Bytes changed = data;
    changed[500] ^= 1;
    EXPECT_EQ(checker.verify(changed, *signature), false);
    EXPECT_EQ(checker.verify(data, pattern(256)), false);

    write_bytes(path("signed.bin"), data);
    write_bytes(path("signature.bin"), *signature);
    const auto tool = run_tool({"openssl", "dgst", "-sha256", "-sigopt", "rsa_padding_mode:pss",
                                "-sigopt", "rsa_pss_saltlen:digest", "-verify", public_file(),
                                "-signature", path("signature.bin"), path("signed.bin")});
    EXPECT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(tool.out, "Verified OK\n");

    auto refused = checker.sign(data); // no private key
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, "Crypto");
    EXPECT_FALSE(OpenSSLAsymmetricCipher().sign(data));
}

TEST_F(OpenSSLAsymmetric, KeysThatCannotBeLoaded) {
    write_bytes(path("not-a-key.pem"), pattern(300));
    OpenSSLAsymmetricCipher cipher;
    for (const std::string& file : {path("not-a-key.pem"), path("missing.pem"), private_file()}) {
        auto loaded = cipher.load_public_key(file);
        ASSERT_FALSE(loaded) << file;
        EXPECT_EQ(loaded.error().message, "Failed to load public key.");
        EXPECT_EQ(loaded.error().code, -1);
    }
    // An encrypted private key is refused at once: no pass phrase prompt.
    const auto encrypted = run_tool({"openssl", "pkey", "-in", private_file(), "-aes256",
                                     "-passout", "pass:secret", "-out", path("encrypted.pem")});
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    for (const std::string& file : {path("encrypted.pem"), public_file(), path("missing.pem")}) {
        auto loaded = cipher.load_private_key(file);
        ASSERT_FALSE(loaded) << file;
        EXPECT_EQ(loaded.error().message, "Failed to load private key.");
    }
    EXPECT_FALSE(cipher.is_initialized());
    auto no_key = cipher.encrypt(pattern(10));
    ASSERT_FALSE(no_key);
    EXPECT_EQ(no_key.error().message, "Failed to create public key context.");
    EXPECT_FALSE(cipher.save_key());
}

TEST_F(OpenSSLAsymmetric, KeysReplaceEachOtherAndFilesAreReplacedAsAPair) {
    OpenSSLAsymmetricCipher cipher;
    // Every load and generation replaces the one key the object owns.
    ASSERT_TRUE(cipher.load_private_key(private_file()));
    ASSERT_TRUE(cipher.load_public_key(public_file()));
    ASSERT_TRUE(cipher.load_private_key(private_file()));
    ASSERT_TRUE(cipher.initialize());
    auto pair = cipher.save_key();
    ASSERT_TRUE(pair);
    EXPECT_NE(pair->public_key, text_of(public_file()));

    // A failure while writing either file leaves the old pair as it was.
    const std::string old_public = text_of(public_file());
    const std::string old_private = text_of(private_file());
    EXPECT_FALSE(cipher.save_key_file(public_file(), path("no-such-folder/key.pem")));
    EXPECT_FALSE(cipher.save_key_file(path("no-such-folder/key.pub.pem"), private_file()));
    EXPECT_EQ(text_of(public_file()), old_public);
    EXPECT_EQ(text_of(private_file()), old_private);

    // The private key file is 0600 whatever the umask.
    const mode_t saved_mask = ::umask(0);
    const bool saved = bool(cipher.save_key_file(path("new.pub.pem"), path("new.pem")));
    ::umask(saved_mask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(mode_of(path("new.pem")), 0600);
    EXPECT_EQ(mode_of(path("new.pub.pem")), 0644);
    EXPECT_EQ(text_of(path("new.pub.pem")), pair->public_key);
    EXPECT_EQ(text_of(path("new.pem")), pair->private_key);
    const auto left = run_tool({"ls", s_folder->path("")});
    EXPECT_EQ(left.out.find("XXXXXX"), std::string::npos);
    EXPECT_EQ(left.out.find(".pem."), std::string::npos) << left.out; // no temporary file left
}
