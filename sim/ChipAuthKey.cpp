/*
 * Loads the chip's static private key and computes the secret it shares with a terminal. Load
 * reads the PEM file, may swap the key for a fresh one, and passes it to Adopt, which wraps it in
 * a shared object whose destructor frees it. Agree rebuilds the terminal's raw public value as an
 * OpenSSL key in the chip's own group and derives with the two.
 */
#include "sim/ChipAuthKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>

namespace {

// The terminal's public value as a key with our parameters.
EVP_PKEY* Peer(EVP_PKEY* own, const Bytes& value)
{
    // The group comes from our own key and only the public value from the terminal, so the peer
    // cannot bring a group of its own.
    OSSL_PARAM* domain = nullptr;
    if (EVP_PKEY_todata(own, EVP_PKEY_KEY_PARAMETERS, &domain) != 1)
        return nullptr;
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    BIGNUM* y = nullptr;
    if (EVP_PKEY_get_base_id(own) == EVP_PKEY_EC) {
        OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, value.data(), value.size());
    } else {
        y = BN_bin2bn(value.data(), static_cast<int>(value.size()), nullptr);
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PUB_KEY, y);
    }
    OSSL_PARAM* pub = OSSL_PARAM_BLD_to_param(build);
    // The merged array is a shallow copy that still points into domain and pub, so both must live
    // until EVP_PKEY_fromdata has run.
    OSSL_PARAM* all = OSSL_PARAM_merge(domain, pub);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr);
    EVP_PKEY* peer = nullptr;
    if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 ||
        EVP_PKEY_fromdata(ctx, &peer, EVP_PKEY_PUBLIC_KEY, all) != 1)
        peer = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(all);
    OSSL_PARAM_free(pub);
    OSSL_PARAM_free(domain);
    OSSL_PARAM_BLD_free(build);
    BN_free(y);
    return peer;
}

// Key generation from a context made on an existing key takes over its parameters, so the result
// has the same group but an unrelated private key. The caller owns it; null on failure.
EVP_PKEY* FreshKeyLike(EVP_PKEY* key)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    EVP_PKEY* fresh = nullptr;
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &fresh) != 1)
        fresh = nullptr;
    EVP_PKEY_CTX_free(ctx);
    return fresh;
}

}  // namespace

std::shared_ptr<const CChipAuthKey> CChipAuthKey::Load(const std::string& path, bool clone, std::string* error)
{
    FILE* file = std::fopen(path.c_str(), "r");
    EVP_PKEY* key = file != nullptr ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file != nullptr)
        std::fclose(file);
    // Type 0 sends a missing file and unreadable PEM down the same path as a key of another type;
    // EVP_PKEY_free accepts null.
    const int type = key != nullptr ? EVP_PKEY_get_base_id(key) : 0;
    if (type != EVP_PKEY_EC && type != EVP_PKEY_DH && type != EVP_PKEY_DHX) {
        EVP_PKEY_free(key);
        *error = "cannot read the chip authentication key '" + path + "' (PEM, EC or DH)";
        ERR_clear_error();
        return nullptr;
    }
    if (clone) {
        EVP_PKEY* fresh = FreshKeyLike(key);
        EVP_PKEY_free(key);
        key = fresh;
    }
    return key != nullptr ? Adopt(key) : nullptr;
}

std::shared_ptr<const CChipAuthKey> CChipAuthKey::Adopt(EVP_PKEY* key)
{
    return std::shared_ptr<const CChipAuthKey>(new CChipAuthKey(key));
}

CChipAuthKey::~CChipAuthKey()
{
    EVP_PKEY_free(m_key);
}

bool CChipAuthKey::Ec() const
{
    return EVP_PKEY_get_base_id(m_key) == EVP_PKEY_EC;
}

Bytes CChipAuthKey::Agree(const Bytes& terminalPublic) const
{
    EVP_PKEY* peer = terminalPublic.empty() ? nullptr : Peer(m_key, terminalPublic);
    EVP_PKEY_CTX* ctx = peer != nullptr ? EVP_PKEY_CTX_new_from_pkey(nullptr, m_key, nullptr) : nullptr;
    Bytes secret;
    std::size_t size = 0;
    // The peer check rejects points off the curve and values outside the group.
    if (ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer_ex(ctx, peer, 1) == 1 &&
        (Ec() || EVP_PKEY_CTX_set_dh_pad(ctx, 1) == 1) && EVP_PKEY_derive(ctx, nullptr, &size) == 1) {
        // The call with a null buffer gives the largest size needed; the second sets size to the
        // bytes really written, hence the second resize. DH padding keeps leading zero bytes,
        // which would otherwise be dropped and shorten the secret.
        secret.resize(size);
        if (EVP_PKEY_derive(ctx, secret.data(), &size) != 1)
            secret.clear();
        else
            secret.resize(size);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    // A rejected peer leaves entries in OpenSSL's error queue; clearing them keeps them from being
    // taken for errors of a later call.
    ERR_clear_error();
    return secret;
}
