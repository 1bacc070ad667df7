// OpenGL's functions as the GL rendering device calls them, opened with the
// first device (see Host_Library.h): through libOpenGL's own symbols, which
// reach whichever driver SDL's context was made with. Include after
// <GL/gl.h> and <GL/glext.h>; calls read `GL.glClear(...)`.
#pragma once
#include "Host/Linux/Host_Library.h"

#define HOST_GL_FUNCTIONS(X) \
  X(glActiveTexture) X(glAlphaFunc) X(glAttachShader) X(glBindAttribLocation) X(glBindFramebuffer) \
  X(glBindRenderbuffer) X(glBindTexture) X(glBlendEquation) X(glBlendFunc) X(glBlitFramebuffer) \
  X(glCheckFramebufferStatus) X(glClear) X(glClearColor) X(glClearDepth) X(glClearStencil) \
  X(glClientActiveTexture) X(glColor4f) X(glColorMask) X(glColorPointer) X(glCompileShader) \
  X(glCompressedTexImage2D) X(glCreateProgram) X(glCreateShader) X(glCullFace) X(glDeleteFramebuffers) \
  X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader) X(glDeleteTextures) X(glDepthFunc) \
  X(glDepthMask) X(glDepthRange) X(glDisable) X(glDisableClientState) X(glDisableVertexAttribArray) \
  X(glDrawArrays) X(glDrawBuffers) X(glEnable) X(glEnableClientState) X(glEnableVertexAttribArray) X(glFlush) \
  X(glFogCoordPointer) X(glFogf) X(glFogfv) X(glFogi) X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) \
  X(glFrontFace) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGetActiveUniform) \
  X(glGetError) X(glGetIntegerv) X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) \
  X(glGetShaderiv) X(glGetString) X(glGetStringi) X(glGetUniformLocation) X(glLinkProgram) X(glLoadMatrixf) \
  X(glMatrixMode) X(glNormal3f) X(glNormalPointer) X(glPixelStorei) X(glPolygonMode) X(glProvokingVertex) \
  X(glReadPixels) X(glRenderbufferStorage) X(glRenderbufferStorageMultisample) X(glScissor) \
  X(glSecondaryColorPointer) X(glShadeModel) X(glShaderSource) X(glStencilFunc) X(glStencilMask) X(glStencilOp) \
  X(glTexCoordPointer) X(glTexEnvf) X(glTexEnvi) X(glTexImage2D) X(glTexParameteri) X(glUniform1fv) \
  X(glUniform1i) X(glUniform1iv) X(glUniform2fv) X(glUniform2iv) X(glUniform3fv) X(glUniform3iv) \
  X(glUniform4fv) X(glUniform4iv) X(glUniformMatrix2fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) \
  X(glUseProgram) X(glVertexAttribPointer) X(glVertexPointer) X(glViewport)
struct SHostGL {
  HOST_GL_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostGL GL;

// Opens libOpenGL the first time (thread-safe); false, with the message
// printed once, when it cannot be opened or lacks a function.
bool HostGL_Open();
// True once opened; never opens.
bool HostGL_IsOpen();
// Why the open failed, naming the library; "" when it did not fail.
const char* HostGL_Error();
