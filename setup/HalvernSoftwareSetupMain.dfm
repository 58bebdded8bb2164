object HalvernSoftwareSetupForm: THalvernSoftwareSetupForm
  Left = 250
  Top = 180
  BorderStyle = bsSingle
  Caption = '岱恆管理系統安裝  Version 22.0'
  ClientHeight = 331
  ClientWidth = 462
  Position = poDesktopCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object KwPanel1: TKwPanel
    Left = 0
    Top = 0
    Width = 462
    Height = 331
    Align = alClient
    AllowInsert = False
    Transparent = False
    object Image2: TImage
      Left = 1
      Top = 1
      Width = 460
      Height = 329
      Stretch = True
    end
    object KwLabel1: TKwLabel
      Left = 97
      Top = 95
      Width = 272
      Height = 32
      AutoSize = False
      Caption = 'BDE資料庫引擎安裝'
      Font.Name = '細明體'
      Font.Height = -32
      Font.Color = clBlack
      Font.Charset = CHINESEBIG5_CHARSET
      Transparent = True
      RunTimeAdj = True
      EnabledELColor = True
      EnterColor = clRed
      OnClick = KwLabel1Click
    end
    object KwLabel4: TKwLabel
      Left = 41
      Top = 144
      Width = 384
      Height = 32
      AutoSize = False
      Caption = '人事薪資系統前端程式安裝'
      Font.Name = '細明體'
      Font.Height = -32
      Font.Color = clBlack
      Font.Charset = CHINESEBIG5_CHARSET
      Transparent = True
      RunTimeAdj = True
      EnabledELColor = True
      EnterColor = clRed
      OnClick = KwLabel4Click
    end
    object Image1: TImage
      Left = 23
      Top = 247
      Width = 32
      Height = 32
      Transparent = True
    end
    object KwDBButton1: TKwDBButton
      Left = 328
      Top = 240
      Width = 97
      Height = 33
      Flat = True
      Caption = '離開'
      Font.Name = '細明體'
      Font.Height = -15
      Font.Color = clNavy
      Font.Charset = CHINESEBIG5_CHARSET
      ButtonAction = baNormal
      LogEventTableName = 'ACTIONLOG'
      OnClick = KwDBButton1Click
    end
  end
end
