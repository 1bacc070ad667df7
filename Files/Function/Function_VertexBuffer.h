// The vertex buffer built-ins: creation, writing in a vertex format,
// submitting, freezing and creation from binary buffers. The writers have a
// checked and an unchecked variant; release mode picks between them.
#pragma once

void InitVertexBufferFunctions();
// Puts in the checked (true) or unchecked (false) writers, submit and freeze.
void VertexBuffer_SelectWriters(bool checked);
