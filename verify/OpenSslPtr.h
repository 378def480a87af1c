// Owning pointers for the OpenSSL objects the verification uses.
#pragma once

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

// Deleters are empty types, so std::unique_ptr need not store a function pointer, and it skips the
// call when it holds null.
struct CmsFree { void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); } };
// Certificates are reference-counted: this drops one reference, and other holders keep theirs.
struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct X509StoreFree { void operator()(X509_STORE* p) const { X509_STORE_free(p); } };
struct PkeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };

using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using X509StorePtr = std::unique_ptr<X509_STORE, X509StoreFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
