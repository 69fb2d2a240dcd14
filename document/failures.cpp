#include "failures.h"

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& reason)
    : Exception("ファイル \"" + fullPath + "\". " + reason + " は開けません")
{
}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& reason)
    : Exception("ファイル \"" + fullPath + "\". " + reason + " を作成できません")
{
}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー") {}

EInvalidOperation::EInvalidOperation() : Exception("文字列の大きさがメモの制限を越えました") {}

EOutOfMemory::EOutOfMemory() : Exception("メモリが足りません") {}
