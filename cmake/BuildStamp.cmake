# Run at build time, whenever the module's code has changed: the signature block tells when the
# module was built, not when its build folder was configured. Writes OUTPUT.
string(TIMESTAMP build_date "%B %d %Y %H:%M:%S" UTC)
string(SHA256 digest "gangnand ${build_date}")
string(SUBSTRING ${digest} 0 44 signature)
string(TOUPPER ${signature} signature)
file(WRITE ${OUTPUT}
    "#define GANGNAND_BUILD_DATE \"${build_date}\"\n#define GANGNAND_SIGNATURE \"${signature}\"\n")
