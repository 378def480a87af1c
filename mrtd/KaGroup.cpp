// The groups of the access protocols, from standardised domain parameter
// IDs or from the parameters of a public key.
#include "mrtd/KaGroup.h"

#include "mrtd/KaGroupDh.h"
#include "mrtd/KaGroupEc.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>

namespace {

// RFC 5114's groups as OpenSSL names them: IDs 0, 1, 2.
const char* const kDhGroups[] = {"dh_1024_160", "dh_2048_224", "dh_2048_256"};

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct GroupFree {
    void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};

// With value null on entry, OpenSSL allocates the number and the returned Bn owns it. Null when
// the key lacks the parameter.
Bn Param(EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        return nullptr;
    return Bn(value);
}

std::unique_ptr<EC_GROUP, GroupFree> EcGroupOf(EVP_PKEY* key)
{
    // Exports the domain parameters only and rebuilds the group from them. The array is ours to
    // free, and the group no longer needs it once built.
    OSSL_PARAM* params = nullptr;
    if (EVP_PKEY_todata(key, EVP_PKEY_KEY_PARAMETERS, &params) != 1)
        return nullptr;
    std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_from_params(params, nullptr, nullptr));
    OSSL_PARAM_free(params);
    return group;
}

std::unique_ptr<CKaGroup> DhGroupOf(EVP_PKEY* key)
{
    // A key need not carry q, and then a null goes to the constructor; Ok decides whether the
    // group can be used.
    auto group = std::make_unique<CDhKaGroup>(Param(key, OSSL_PKEY_PARAM_FFC_P),
                                              Param(key, OSSL_PKEY_PARAM_FFC_G),
                                              Param(key, OSSL_PKEY_PARAM_FFC_Q));
    // A missing parameter leaves an entry in OpenSSL's error queue, where later code could take it
    // for a failure of its own.
    ERR_clear_error();
    return group->Ok() ? std::move(group) : nullptr;
}

std::unique_ptr<CKaGroup> NamedDhGroup(const char* name)
{
    // DHX is OpenSSL's X9.42 key type, whose parameters include the subgroup order q.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DHX", nullptr);
    EVP_PKEY* made = nullptr;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                                            const_cast<char*>(name), 0),
                           OSSL_PARAM_construct_end()};
    if (ctx != nullptr && EVP_PKEY_paramgen_init(ctx) == 1 && EVP_PKEY_CTX_set_params(ctx, params) == 1)
        EVP_PKEY_paramgen(ctx, &made);
    // A failure in any step above leaves made null, so the result of the generation needs no test
    // of its own.
    EVP_PKEY_CTX_free(ctx);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(made);
    return key ? DhGroupOf(key.get()) : nullptr;
}

bool IsDh(EVP_PKEY* key)
{
    const int id = EVP_PKEY_get_base_id(key);
    return id == EVP_PKEY_DH || id == EVP_PKEY_DHX;
}

} // namespace

std::unique_ptr<CKaGroup> StandardKaGroup(int parameterId)
{
    if (parameterId >= 0 && parameterId <= 2)
        return NamedDhGroup(kDhGroups[parameterId]);
    // Every ID outside 0 to 2, negative ones included, is looked up as a curve; 0 means there is
    // none, so no group is built for it.
    if (PaceCurveNid(parameterId) == 0)
        return nullptr;
    auto group = std::make_unique<CEcKaGroup>(parameterId);
    return group->Ok() ? std::move(group) : nullptr;
}

std::unique_ptr<CKaGroup> KeyKaGroup(EVP_PKEY* key)
{
    if (key == nullptr)
        return nullptr;
    if (IsDh(key))
        return DhGroupOf(key);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC)
        return nullptr;
    auto source = EcGroupOf(key);
    ERR_clear_error();
    if (!source)
        return nullptr;
    auto group = std::make_unique<CEcKaGroup>(source.get());
    return group->Ok() ? std::move(group) : nullptr;
}

PaceBytes KeyPublicValue(EVP_PKEY* key)
{
    if (key == nullptr)
        return {};
    if (IsDh(key)) {
        Bn y = Param(key, OSSL_PKEY_PARAM_PUB_KEY);
        // The number takes as few bytes as it needs. Leading zeros are not kept, so the result can
        // be shorter than the prime.
        PaceBytes out(y ? static_cast<std::size_t>(BN_num_bytes(y.get())) : 0);
        if (y)
            BN_bn2bin(y.get(), out.data());
        ERR_clear_error();
        return out;
    }
    // The point as the key holds it, written out uncompressed.
    PaceBytes encoded(1 + 2 * 66 + 8);
    // The buffer holds an uncompressed point of a 521-bit curve, 1 + 2 * 66 = 133 bytes, with 8 to
    // spare. A longer encoding makes the read fail and the result empty.
    std::size_t size = 0;
    auto group = EcGroupOf(key);
    EC_POINT* point = group ? EC_POINT_new(group.get()) : nullptr;
    PaceBytes out;
    // The key may hold its point compressed, so it is decoded and encoded again. The decoding also
    // refuses a point that is not on the curve.
    if (point != nullptr &&
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size(), &size) == 1 &&
        EC_POINT_oct2point(group.get(), point, encoded.data(), size, nullptr) == 1) {
        // Sized for the largest case first, then cut to the length written: 65 bytes on a 256-bit
        // curve, or 0 if the encoding fails.
        out.resize(encoded.size());
        out.resize(EC_POINT_point2oct(group.get(), point, POINT_CONVERSION_UNCOMPRESSED, out.data(),
                                      out.size(), nullptr));
    }
    EC_POINT_free(point);
    ERR_clear_error();
    return out;
}
