// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "ui_mainwindow.h"

// The window's fixed form, compiled from mainwindow.ui. The Designer class is named MainWindow so
// that every text is looked up under the translation context "MainWindow".
class MainWindowForm : public Ui::MainWindow
{
};
